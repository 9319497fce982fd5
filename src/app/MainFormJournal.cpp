// The form's glue to its ride journal and its settings file: what the journal reads of the ride, the
// operator's edits of the pass log, and the settings shown in the controls and kept soon after each change.
#include <cmath>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "app/MainForm.h"
#include "app/MainFormJournalHost.h"
#include "race/RideSamples.h"
#include "store/Settings.h"
#include "store/SettingsSchema.h"
#include "ui/EventLoop.h"

namespace korvane {

JournalContents::Clock MainFormJournalHost::Clock() const {
    JournalContents::Clock c;
    c.SetCounters(form_.Clock().State());
    c.progress = form_.Ui().rideProgress.Position();
    c.elapsedText = form_.Ui().elapsedLabel.Caption();
    c.hundredthsText = form_.Ui().elapsedHundredthsLabel.Caption();
    c.leftText = form_.Ui().remainingLabel.Caption();
    c.leftHundredthsText = form_.Ui().remainingHundredthsLabel.Caption();
    c.rideSample = form_.Heard().RideSample();
    return c;
}

JournalContents::Settings MainFormJournalHost::RideSettings() const {
    JournalContents::Settings s;
    for (const SettingRow* row : RecordRows(RideRecord::Settings))
        row->rideSettings.set(s, form_.TakeSetting(row->rideControl));
    return s;
}

JournalContents::Setup MainFormJournalHost::RideSetup() const {
    JournalContents::Setup s;
    for (const SettingRow* row : RecordRows(RideRecord::Setup))
        row->rideSetup.set(s, form_.TakeSetting(row->rideControl));
    return s;
}

const Ride& MainFormJournalHost::Passes() const {
    return form_.CurrentRide();
}

std::int32_t MainFormJournalHost::PassRow() const {
    return form_.CurrentRide().NextRow();
}

std::int64_t MainFormJournalHost::FirstHitSample() const {
    return form_.Heard().FirstHitSample();
}

bool MainFormJournalHost::ClockRunning() const {
    return form_.Ui().secondTick.Enabled();
}

void MainFormJournalHost::StartRideSamples() {
    form_.Heard().StartRide();
}

void MainFormJournalHost::Post(std::function<void()> message) {
    form_.PostToSelf(std::move(message));
}

void MainFormJournalHost::ShowError(const std::string& message) {
    form_.Dialogs().ShowError(form_.Ui().App.Title(), message);
}

void MainFormJournalHost::DiskNoticeChanged() {
    form_.ShowNotices();
}

void MainForm::PassLogEdited(int col, int row, const std::string& text) {
    // A number typed ahead is placed when its pass comes; a pass's own number or time is placed now.
    if (ride.Type(col, row, text)) RebuildFromPassesSoon();
}

void MainForm::PassOnsetSet(int row, double exactSeconds) {
    ride.SetOnset(row, exactSeconds);
}

namespace {

// The settings the form holds outside its controls, by the names the settings list binds them to.
struct FormValue {
    std::string_view name;
    SettingValue (*take)(const MainForm&);
    void (*show)(MainForm&, const SettingValue&);
};

const FormValue kFormValues[] = {
    {"Window.Left", [](const MainForm& f) -> SettingValue { return f.Ui().Window.Left(); },
     [](MainForm& f, const SettingValue& v) {
         f.Ui().Window.SetLeft(std::get<std::int32_t>(v));
         // The view moves the window to a stored position instead of letting the desktop place it.
         f.Ui().Window.SetPositionSet(true);
     }},
    {"Window.Top", [](const MainForm& f) -> SettingValue { return f.Ui().Window.Top(); },
     [](MainForm& f, const SettingValue& v) {
         f.Ui().Window.SetTop(std::get<std::int32_t>(v));
         f.Ui().Window.SetPositionSet(true);
     }},
    // The length the race runs with, shown in the box. A text (a re-timing's command line) goes into the
    // box as it was typed, and Start reads it.
    {"clock.RideMinutes", [](const MainForm& f) -> SettingValue { return f.Clock().RideMinutes(); },
     [](MainForm& f, const SettingValue& v) {
         if (const auto* text = std::get_if<std::string>(&v)) {
             f.Ui().rideLengthEdit.SetText(*text);
             return;
         }
         const std::int32_t minutes = std::get<std::int32_t>(v);
         // A new ride length resets the race through OnRideLengthChanged.
         f.Ui().rideLengthEdit.SetText(std::to_string(minutes));
         f.Clock().SetRideMinutes(minutes);
     }},
    // A capture already open keeps its own input.
    {"inputChoice", [](const MainForm& f) -> SettingValue { return f.Inputs().Chosen(); },
     [](MainForm& f, const SettingValue& v) {
         if (f.InputChoosable()) f.UseInput(std::get<std::string>(v));
     }},
    {"eventName", [](const MainForm& f) -> SettingValue { return f.EventName(); },
     [](MainForm& f, const SettingValue& v) { f.SetEventName(std::get<std::string>(v)); }},
    {"webResults", [](const MainForm& f) -> SettingValue { return f.WebResults(); },
     [](MainForm& f, const SettingValue& v) {
         f.SetWebResults(std::get<bool>(v), f.WebPort(), f.WebAddress());
     }},
    {"webPort", [](const MainForm& f) -> SettingValue { return f.WebPort(); },
     [](MainForm& f, const SettingValue& v) {
         f.SetWebResults(f.WebResults(), std::get<std::int32_t>(v), f.WebAddress());
     }},
    {"webAddress", [](const MainForm& f) -> SettingValue { return f.WebAddress(); },
     [](MainForm& f, const SettingValue& v) {
         f.SetWebResults(f.WebResults(), f.WebPort(), std::get<std::string>(v));
     }},
};

const FormValue* FormValueNamed(std::string_view name) {
    for (const FormValue& value : kFormValues)
        if (value.name == name) return &value;
    return nullptr;
}

ui::Control& ControlNamed(MainForm& f, std::string_view name) {
    for (ui::Control* control : f.Controls())
        if (control->Name() == name) return *control;
    throw std::logic_error("no setting is bound to " + std::string(name));
}

SettingValue ControlValue(const ui::Control& c) {
    switch (c.Kind()) {
        case ui::ControlKind::TrackBar:
            return static_cast<const ui::TrackBar&>(c).Position();
        case ui::ControlKind::UpDown:
            return static_cast<const ui::UpDown&>(c).Position();
        case ui::ControlKind::CheckBox:
            return static_cast<const ui::CheckBox&>(c).Checked();
        case ui::ControlKind::Edit:
            return static_cast<const ui::Edit&>(c).Text();
        default:
            throw std::logic_error("no setting is held by " + c.Name());
    }
}

// Each change raises the control's event, as the operator's would (the read-outs, the race reset).
void ShowInControl(ui::Control& c, const SettingValue& v) {
    switch (c.Kind()) {
        case ui::ControlKind::TrackBar:
            static_cast<ui::TrackBar&>(c).SetPosition(std::get<std::int32_t>(v));
            return;
        case ui::ControlKind::UpDown:
            static_cast<ui::UpDown&>(c).SetPosition(std::get<std::int32_t>(v));
            return;
        case ui::ControlKind::CheckBox:
            static_cast<ui::CheckBox&>(c).SetChecked(std::get<bool>(v));
            return;
        case ui::ControlKind::Edit:
            static_cast<ui::Edit&>(c).SetText(std::get<std::string>(v));
            return;
        default:
            throw std::logic_error("no setting is held by " + c.Name());
    }
}

}  // namespace

SettingValue MainForm::TakeSetting(std::string_view binding) const {
    if (const FormValue* value = FormValueNamed(binding)) return value->take(*this);
    // Only reads the control: the form lists its controls for binding, reading and writing alike.
    return ControlValue(ControlNamed(const_cast<MainForm&>(*this), binding));
}

void MainForm::ShowSetting(std::string_view binding, const SettingValue& value) {
    if (const FormValue* formValue = FormValueNamed(binding)) {
        formValue->show(*this, value);
        return;
    }
    ShowInControl(ControlNamed(*this, binding), value);
}

void MainForm::ShowSettings(const Settings& s) {
    for (const SettingRow& row : SettingRows()) {
        const SettingValue value = row.options.get(s);
        // A position the file does not give, an input never chosen: the window and the devices keep
        // their own.
        if (std::holds_alternative<std::monostate>(value) ||
            (row.written == IniWrite::WhenChosen && value == row.fallback))
            continue;
        ShowSetting(row.control, value);
    }
}

void MainForm::ShowRideSetup(const JournalContents::Setup& s) {
    // The window's address stays: the journal keeps none.
    for (const SettingRow* row : RecordRows(RideRecord::Setup))
        ShowSetting(row->rideControl, row->rideSetup.get(s));
    settingsRestored.Emit();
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
    journal.SettingsChanged();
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
    for (const SettingRow& row : SettingRows()) row.options.set(s, TakeSetting(row.control));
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
    journal.WindowClosing();
}

}  // namespace korvane
