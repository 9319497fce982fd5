// The form's glue to its ride journal and its settings file: what the journal reads of the ride, the
// operator's edits of the pass log, and the settings shown in the controls and kept at close.
#include <exception>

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

const ui::StringGrid& MainFormJournalHost::PassLog() const {
    return form_.passLog;
}

std::int32_t MainFormJournalHost::PassRow() const {
    return form_.passes.NextRow();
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

void MainForm::PassLogEdited(int col, int row, const std::string& text) {
    if (col < 0 || col >= passLog.ColCount() || !passLog.Editable(col, row)) return;
    if (passLog.Cell(col, row) == text) return;
    // On the disk before it shows, like a pass.
    Journal.PassLogEdited(col, row, text);
    // A time the operator writes is no longer the time the sound gave.
    if (col == 1) passLog.SetRowValue(row, std::nullopt);
    passLog.SetCell(col, row, text);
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
    if (!s.input.empty()) {
        inputChoice.Choose(s.input);
        env_.capture.SetSource(s.input);
        if (env_.meterCapture) env_.meterCapture->SetSource(s.input);
    }
    SetEventName(s.eventName);
    webResults = s.webResults;
    webPort = s.webPort;
    webAddress = s.webAddress;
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
    try {
        WriteSettingsFile(SettingsShown());
    } catch (const std::exception& e) {
        Dialogs().ShowError(App.Title(), ui::ErrorBoxText(e.what()));
    }
    Journal.WindowClosing();
}

}  // namespace korvane
