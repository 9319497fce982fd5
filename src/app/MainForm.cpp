#include "app/MainForm.h"

#include <cstdio>
#include <map>

#include "app/RideRestore.h"
#include "store/Settings.h"

namespace korvane {

using namespace std::chrono_literals;

namespace {

const char* const kTitle = "Korvane v0.7";

}  // namespace

MainForm::MainForm(FormEnv env)
    : MainWindowControls(env.loop),
      captureSession(env.capture, env.loop),
      standingsSchedule(env.loop, laps, ride, [this] { ShowStandings(); }),
      env_(env) {
    if (env.meterCapture)
        meterStream.emplace(*env.meterCapture,
                            [this](std::span<const std::int16_t> b) { MeterCaptureFeed(b); });
    notesMemo.SetVisible(false);
    notesPanel.SetVisible(false);
    // Each operation on the ride is on the disk before it shows; a pass stamped is placed at once, and a
    // pass struck, returned or put in rebuilds the lap table, as Refresh would from the passes alone.
    ride.SetRecord(&journal);
    ride.Stamped.Connect([this](int row) { liveLapTable.PlaceLive(row); });
    ride.Rearranged.Connect([this] { liveLapTable.RebuildFromPasses(); });
    WireHandlers();
    WireStandings();
    // The watch's grid starts now; it runs only while Autostart is armed.
    autostartAsleepFrom = env.loop.Now();
    // A handler that fails shows the form's own error box, whoever made the form.
    env.loop.SetErrorSink([this](const std::string& text) { Dialogs().ShowError(App.Title(), text); });
}

MainForm::~MainForm() {
    Loop().SetErrorSink(nullptr);
    if (meterStream) meterStream->Close();
    ReleaseCapture();
}

void MainForm::WireHandlers() {
    startButton.OnClick = [this] { OnStartClicked(); };
    stopButton.OnClick = [this] { OnStopClicked(); };
    resetButton.OnClick = [this] { OnResetClicked(); };
    saveTextButton.OnClick = [this] { OnSaveTextClicked(); };
    saveWorkbookButton.OnClick = [this] { OnSaveWorkbookClicked(); };
    clearNotesButton.OnClick = [this] { OnClearNotesClicked(); };
    refreshButton.OnClick = [this] { OnRefreshClicked(); };
    manualPassButton.OnClick = [this] { OnManualPassClicked(); };
    autostartBox.OnClick = [this] { OnAutostartClicked(); };
    rideLengthEdit.OnChange = [this] { OnRideLengthChanged(); };
    rideLengthEdit.OnKeyPress = [this](char& key) { OnRideLengthKeyPress(key); };
    bufferSlider.OnChange = [this] { OnBufferChanged(); };
    sensitivitySlider.OnChange = [this] { OnSensitivityChanged(); };
    deadTimeSlider.OnChange = [this] { OnDeadTimeChanged(); };
    pageTabs.OnChange = [this] { OnTabChanged(); };
    passLog.OnEdit = [this](int col, int row, const std::string& text) { PassLogEdited(col, row, text); };
    passLog.OnStrikeRows = [this](const std::vector<int>& rows, bool struck) { StrikePasses(rows, struck); };
    passLog.OnAddRow = [this](const std::vector<std::string>& cells) {
        return AddPass(cells.size() > 1 ? cells[1] : "", cells.empty() ? "" : cells[0]);
    };
    passLog.OnExtend = [this] { ride.Extend(); };
    secondTick.OnTimer = [this] { OnSecondTick(); };
    detectorTick.OnTimer = [this] { OnDetectorTick(); };
    displayTick.OnTimer = [this] { OnDisplayTick(); };
    autostartWatch.OnTimer = [this] { OnAutostartWatch(); };
    countingTick.OnTimer = [this] { OnCountingTick(); };
    captureWatch.OnTimer = [this] { OnCaptureWatch(); };
    WireSettingsSave();
    reviewButton.OnClick = [this] { OnReviewClicked(); };
}

std::vector<ui::Control*> MainForm::Controls() {
    return All();
}

std::string MainForm::ParentOf(const std::string& name) {
    return MainWindowControls::ParentOf(name);
}

void MainForm::SetUpWindow() {
    Window.SetCaption(kTitle);
    App.SetTitle(kTitle);
    stopButton.SetEnabled(false);
    soundNotice.SetVisible(false);
    ride.Reset();
    laps.Clear();
    // The cleared table is the first the standings show, as for every table set up anew.
    StandingsTableChanged();
}

void MainForm::OnCreate() {
    SetUpWindow();
    ShowSettings(ReadSettingsFile());
    savedSettings_ = SettingsShown();
    savedSettings_.left = savedSettings_.top = std::nullopt;
    if (env_.inputs) {
        env_.inputs->Follow([this, alive = std::weak_ptr<bool>(alive_)](const audio::InputSources& sources) {
            if (alive.lock()) OnInputSources(sources);
        });
    }
    LoadStartList();
    OnBufferChanged();
    OnSensitivityChanged();
    OnDeadTimeChanged();
    // Asked once the window shows: whether to bring back a ride the program did not end cleanly.
    PostToSelf([this] { OfferRestore(*this); });
}

// Positions 0 to 10 read as 10 to 510 in steps of 50; position 3 shows 160.
void MainForm::OnBufferChanged() {
    bufferReadout.SetCaption(std::to_string(bufferSlider.Position() * 50 + 10));
}

void MainForm::OnSensitivityChanged() {
    sensitivityReadout.SetCaption(FormatFloat(sensitivitySlider.Position(), DecimalSeparator()));
}

// The slider counts tenths: with a comma as separator, position 7 shows "0,7" and position 10
// shows "1".
void MainForm::OnDeadTimeChanged() {
    deadTimeReadout.SetCaption(FormatFloat(deadTimeSlider.Position() / 10.0, DecimalSeparator()));
}

// Tabs above 1 hide both the lap table and the notes. The meter is followed on every change, since
// leaving the input's tab matters as much as entering it.
void MainForm::OnTabChanged() {
    const int tab = pageTabs.TabIndex();
    lapTable.SetVisible(tab == 0);
    notesMemo.SetVisible(tab == 1);
    notesPanel.SetVisible(tab == 1);
    FollowMeter();
}

void MainForm::OnClearNotesClicked() {
    notesMemo.Clear();
}

// The key comes by reference, so a refused one is overwritten with zero in the caller's variable:
// '7' and backspace stay, 'a' becomes zero.
void MainForm::OnRideLengthKeyPress(char& key) {
    if (key == '\b' || (key >= '0' && key <= '9')) return;
    key = '\0';
}

}  // namespace korvane
