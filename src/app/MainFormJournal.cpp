// The form's glue to its ride journal and its settings file: what the journal reads of the ride, the
// operator's edits of the pass log, and the settings shown in the controls and kept soon after each change.
#include <cmath>
#include <exception>
#include <initializer_list>

#include "app/MainForm.h"
#include "app/MainFormJournalHost.h"
#include "app/Settings.h"
#include "race/RideSamples.h"
#include "ui/EventLoop.h"

namespace korvane {

JournalContents::Clock MainFormJournalHost::Clock() const {
    JournalContents::Clock c;
    c.SetCounters(form_.clock.State());
    c.progress = form_.rideProgress.Position();
    c.elapsedText = form_.elapsedLabel.Caption();
    c.hundredthsText = form_.elapsedHundredthsLabel.Caption();
    c.leftText = form_.remainingLabel.Caption();
    c.leftHundredthsText = form_.remainingHundredthsLabel.Caption();
    c.rideSample = form_.heard.RideSample();
    return c;
}

JournalContents::Settings MainFormJournalHost::RideSettings() const {
    JournalContents::Settings s;
    s.rideMinutes = form_.clock.RideMinutes();
    s.buffer = form_.bufferSlider.Position();
    s.sensitivity = form_.sensitivitySlider.Position();
    s.delay = form_.deadTimeSlider.Position();
    s.filter = form_.lengthFilterBox.Checked();
    return s;
}

JournalContents::Setup MainFormJournalHost::RideSetup() const {
    JournalContents::Setup s;
    s.input = form_.inputChoice.Chosen();
    s.eventName = form_.EventName();
    s.webResults = form_.webResults;
    s.webPort = form_.webPort;
    return s;
}

const Ride& MainFormJournalHost::Passes() const {
    return form_.ride;
}

std::int32_t MainFormJournalHost::PassRow() const {
    return form_.ride.NextRow();
}

std::int64_t MainFormJournalHost::FirstHitSample() const {
    return form_.heard.FirstHitSample();
}

bool MainFormJournalHost::ClockRunning() const {
    return form_.secondTick.Enabled();
}

void MainFormJournalHost::StartRideSamples() {
    form_.heard.StartRide();
}

void MainFormJournalHost::Post(std::function<void()> message) {
    form_.PostToSelf(std::move(message));
}

void MainFormJournalHost::ShowError(const std::string& message) {
    form_.Dialogs().ShowError(form_.App.Title(), message);
}

void MainFormJournalHost::DiskNoticeChanged() {
    ShowNotices(form_);
}

void MainForm::PassLogEdited(int col, int row, const std::string& text) {
    // A number typed ahead is placed when its pass comes; a pass's own number or time is placed now.
    if (ride.Type(col, row, text)) RebuildFromPassesSoon();
}

void MainForm::PassOnsetSet(int row, double exactSeconds) {
    ride.SetOnset(row, exactSeconds);
}

void MainForm::ShowSettings(const Settings& s) {
    Window.SetLeft(s.left.value_or(Window.Left()));
    Window.SetTop(s.top.value_or(Window.Top()));
    // The view moves the window to a stored position instead of letting the desktop place it.
    if (s.left || s.top) Window.SetPositionSet(true);
    // Each change raises the control's event, as the operator's would (the read-outs, the race reset).
    bufferSlider.SetPosition(s.bufferSize);
    sensitivitySlider.SetPosition(s.sensitivity);
    deadTimeSlider.SetPosition(s.delay);
    rideLengthSpinner.SetPosition(s.rideMinutes);
    lengthFilterBox.SetChecked(s.lengthFilter);
    // Without a choice the devices keep the input they were made for.
    if (!s.input.empty()) UseInput(s.input);
    SetEventName(s.eventName);
    SetWebResults(s.webResults, s.webPort, s.webAddress);
}

void MainForm::ShowRideSetup(const JournalContents::Setup& s) {
    // The ride goes on listening to its own input; a capture already open keeps its own.
    if (InputChoosable()) UseInput(s.input);
    SetEventName(s.eventName);
    SetWebResults(s.webResults, s.webPort, webAddress);
    SettingsRestored.Emit();
}

void MainForm::SetWebResults(bool on, std::int32_t port, const std::string& address) {
    if (on == webResults && port == webPort && address == webAddress) return;
    webResults = on;
    webPort = port;
    webAddress = address;
    SettingChanged();
}

// The controls that hold settings (the input, the event's name and the live results tell by themselves).
void MainForm::WireSettingsSave() {
    settingsSave.OnTimer = [this] { SaveSettings(); };
    for (ui::Control* setting : std::initializer_list<ui::Control*>{
             &rideLengthEdit, &bufferSlider, &sensitivitySlider, &deadTimeSlider, &lengthFilterBox})
        setting->Changed.Connect([this] { SettingChanged(); });
}

// A crash loses nothing the operator set: the write follows the change within the timer's quarter of a
// second, not at close. The delay only gathers a burst (every slider step and every key of the event's
// name is a change) into one replacement of the file, each costing an fsync.
void MainForm::SettingChanged() {
    settingsSave.SetEnabled(true);
}

void MainForm::SaveSettings() {
    settingsSave.SetEnabled(false);
    Journal.SettingsChanged();
    if (!env_.savesSettings) return;
    const Settings shown = SettingsShown();
    Settings compared = shown;
    compared.left = compared.top = std::nullopt;
    if (compared == savedSettings_) return;
    try {
        WriteSettingsFile(shown);
    } catch (const std::exception& e) {
        // Told once: the next change tries again without another box for the same failure.
        const std::string problem = ui::ErrorBoxText(e.what());
        if (problem != settingsProblem_) Dialogs().ShowError(App.Title(), problem);
        settingsProblem_ = problem;
        return;
    }
    savedSettings_ = compared;
    settingsProblem_.clear();
}

Settings MainForm::SettingsShown() const {
    Settings s;
    s.left = Window.Left();
    s.top = Window.Top();
    s.bufferSize = bufferSlider.Position();
    s.sensitivity = sensitivitySlider.Position();
    s.delay = deadTimeSlider.Position();
    s.rideMinutes = rideLengthSpinner.Position();
    s.lengthFilter = lengthFilterBox.Checked();
    s.input = inputChoice.Chosen();
    s.eventName = eventName_;
    s.webResults = webResults;
    s.webPort = webPort;
    s.webAddress = webAddress;
    return s;
}

// Closing never fails: a settings file that cannot be written is reported in the error box and the
// window closes all the same, so the program can always be ended from its window.
void MainForm::OnClose() {
    settingsSave.SetEnabled(false);
    try {
        WriteSettingsFile(SettingsShown());
    } catch (const std::exception& e) {
        Dialogs().ShowError(App.Title(), ui::ErrorBoxText(e.what()));
    }
    Journal.WindowClosing();
}

}  // namespace korvane
