#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ExportJobs.h"
#include "app/InputPageForm.h"
#include "app/LapTableView.h"
#include "app/MainFormJournalHost.h"
#include "app/MainWindowControls.h"
#include "app/PassLogView.h"
#include "app/RidersPageForm.h"
#include "app/StatisticsPageForm.h"
#include "app/WebPageForm.h"
#include "audio/CaptureSession.h"
#include "audio/HitCounters.h"
#include "audio/InputChoice.h"
#include "audio/InputMeter.h"
#include "audio/InputSources.h"
#include "audio/MeterStream.h"
#include "audio/SoundStart.h"
#include "export/ResultsSheet.h"
#include "net/LiveResults.h"
#include "race/RaceClock.h"
#include "race/RunControl.h"
#include "results/LapTable.h"
#include "results/LiveLapTable.h"
#include "results/PassDetector.h"
#include "results/Standings.h"
#include "results/StandingsSchedule.h"
#include "ride/Ride.h"
#include "ride/StartList.h"
#include "store/RideJournal.h"
#include "store/Settings.h"
#include "store/SettingsSchema.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"
#include "ui/FloatText.h"
#include "ui/Form.h"
#include "ui/SaveDialog.h"
#include "ui/StringGrid.h"
#include "ui/Timer.h"

namespace korvane {

namespace audio {
class CaptureDevice;
}

// What the form is given by the program that runs it.
struct FormEnv {
    ui::EventLoop& loop;
    ui::Dialogs& dialogs;
    audio::CaptureDevice& capture;
    // The user's locale decimal separator, for the read-outs.
    std::string decimalSeparator = ",";
    // The sound server's inputs to choose from, and a device of the level meter's own for the time no
    // ride listens; without them the input is the device's and the meter follows rides only.
    audio::InputDirectory* inputs = nullptr;
    audio::CaptureDevice* meterCapture = nullptr;
    // The program's own window: options.ini is written shortly after every change of a setting, not
    // only at close. Off for the forms that replay a recording, which must never touch it.
    bool savesSettings = false;
};

// The main window's form: it owns every control and timer and the parts (the race clock, the capture
// session, run control, what was heard, the pass detector and log, the live lap table, the standings
// schedule, the journal), and wires the controls' events to the parts and their outputs back to the
// controls. It is the one place that knows both; the parts know no form. Its handlers are defined in
// app/MainForm*.cpp, one file per area.
class MainForm : private MainWindowControls,
                 public InputPageForm,
                 public RidersPageForm,
                 public StatisticsPageForm,
                 public WebPageForm {
  public:
    explicit MainForm(FormEnv env);
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;
    ~MainForm() override;

    ui::EventLoop& Loop() const { return env_.loop; }
    // Posts a message to the form itself: it runs on the loop unless the form is gone by then.
    void PostToSelf(std::function<void()> message) {
        Loop().Post([alive = std::weak_ptr<bool>(alive_), message = std::move(message)] {
            if (alive.lock()) message();
        });
    }
    ui::Dialogs& Dialogs() const { return env_.dialogs; }
    const std::string& DecimalSeparator() const override { return env_.decimalSeparator; }

    // The window's controls, timers and save dialogs, by role: what the operator works and sees.
    MainWindowControls& Ui() { return *this; }
    const MainWindowControls& Ui() const { return *this; }
    // Every control of the form, for the view to bind by name.
    std::vector<ui::Control*> Controls();
    // The parent of each control ("" for the window itself).
    static std::string ParentOf(const std::string& controlName);

    // Handlers.
    void OnCreate();
    // The caption, the titles, Stop disabled and both tables cleared: the part of OnCreate that
    // depends on nothing outside the program (the replay command starts from it alone).
    void SetUpWindow();
    // Whether the window may close: during a ride (the clock running, or passes not reset) the operator
    // is asked first, No by default.
    bool CloseAgreed();
    // Writes the settings; never throws, and the window closes after it in every case.
    void OnClose();
    void OnBufferFilled(std::span<std::int16_t> buffer);
    void OnStartClicked();
    void OnStopClicked();
    void OnResetClicked();
    void OnSaveTextClicked();
    void OnSaveWorkbookClicked();
    void OnClearNotesClicked();
    void OnRefreshClicked();
    // The operator stamps a pass by hand (the button or its key), while the ride runs.
    void OnManualPassClicked();
    // The operator's corrections of the pass log: strikes (or returns) rows, puts a pass in; an invalid
    // time is told in a message and changes nothing.
    void StrikePasses(const std::vector<std::int32_t>& rows, bool struck);
    bool AddPass(const std::string& time, const std::string& number);
    void OnAutostartClicked();
    void OnRideLengthChanged();
    void OnRideLengthKeyPress(char& key);
    void OnBufferChanged();
    void OnSensitivityChanged();
    void OnDeadTimeChanged();
    void OnTabChanged();
    void OnSecondTick();
    void OnDetectorTick();
    void OnDisplayTick();
    void OnAutostartWatch();
    void OnCountingTick();
    void OnCaptureWatch();
    // The operator changed a cell of the pass log (the view calls this; the program's own writes go
    // to the grid directly). A change of a pass's number or time reaches the results at once.
    void PassLogEdited(int col, int row, const std::string& text);
    // The lap table is built again from the passes once the messages queued now are handled: a burst of
    // edits (a number typed key by key, a review applied) costs one rebuild (app/MainFormResults.cpp).
    void RebuildFromPassesSoon();
    // A re-timing gives the row's time back to the sound, with the onset of its first loud sample in
    // seconds from the ride's start.
    void PassOnsetSet(int row, double exactSeconds);

    // Every file the operator saves: refused while another export runs, then the dialog, then the bytes
    // built off the loop from what `snapshot` copies once the name is chosen (ExportJobs).
    using ExportSnapshot = std::function<ExportJobs::Build()>;
    void SaveThroughDialog(ui::SaveDialog& dialog, const ExportSnapshot& snapshot);
    ExportJobs& Exports() override { return exports_; }
    void SavePdfThroughDialog(std::function<ExportJobs::Build()> pdf) override;
    void SaveStandingsCsvThroughDialog() override;
    void SaveLapTableCsvThroughDialog() override;
    void SaveStartListThroughDialog() override;
    // The window's own error and message boxes, with its title.
    void ShowError(const std::string& text) override;
    void ShowMessage(const std::string& text) override;

    // The settings file's values shown in the controls, and taken from them to be kept
    // (app/MainFormJournal.cpp).
    void ShowSettings(const Settings& settings);
    Settings SettingsShown() const;
    // A setting as the form holds it, and shown in the form, by the name the settings list binds it to:
    // a control's name or one of the form's own values. A shown value raises the control's event, as
    // the operator's change would.
    SettingValue TakeSetting(std::string_view binding) const;
    void ShowSetting(std::string_view binding, const SettingValue& value);
    // A setting changed, by the operator or the program: saved within settingsSave's interval.
    void SettingChanged();
    // Writes the settings that differ from the last saved ones into options.ini (when the form saves
    // settings) and into the journal. A failure is told once in the error box until a write succeeds.
    void SaveSettings();
    // A restored ride's input, event name and live results (the journal's record of them); the window's
    // pages follow through SettingsRestored.
    void ShowRideSetup(const JournalContents::Setup& setup);
    ui::Signal<>& SettingsRestored() override { return settingsRestored; }

    // The parts the form composes, for the pages and the tools that drive it.
    RaceClock& Clock() { return clock; }
    const RaceClock& Clock() const { return clock; }
    RideJournal& Journal() { return journal; }
    const RideJournal& Journal() const { return journal; }
    CaptureSession& Capture() { return captureSession; }
    const CaptureSession& Capture() const { return captureSession; }
    RunControl& Run() { return run; }
    const RunControl& Run() const { return run; }
    HitCounters& Heard() { return heard; }
    const HitCounters& Heard() const { return heard; }
    PassDetector& Detector() { return detector; }
    const PassDetector& Detector() const { return detector; }
    // The ride and its lap table; changed only through their operations.
    korvane::Ride& CurrentRide() { return ride; }
    const korvane::Ride& CurrentRide() const { return ride; }
    LapTable& Laps() { return laps; }
    const LapTable& Laps() const { return laps; }
    LiveLapTable& LiveLaps() { return liveLapTable; }
    const LiveLapTable& LiveLaps() const { return liveLapTable; }
    SoundStart& SoundStartWatch() { return soundStart; }

    // The standings of the lap table, recomputed once after each burst of lap-table changes, during a
    // run no more often than a few times a second; the information group shows them, and
    // StandingsChanged follows every recompute.
    const Standings& CurrentStandings() const override { return namedStandings_; }
    ui::Signal<>& StandingsChanged() override { return standingsChanged; }
    // Off, nothing recomputes the standings as the lap table changes (for a run that no one watches);
    // on again, they are recomputed at once.
    void SetStandingsWatched(bool watched);

    // The sound input (app/MainFormInput.cpp): the server's inputs and the one chosen, which every
    // capture opens, and the level meter, fed by the ride's capture while one is open and otherwise, while
    // the input's tab shows, by a stream of its own; closed, nothing of it wakes. The meter is fed only
    // while MeterHeard has a listener: whatever shows it listens while it is on screen.
    static constexpr int kInputTab = 3;
    const audio::InputChoice& Inputs() const override { return inputChoice; }
    audio::InputMeter& Meter() { return inputMeter; }
    const audio::InputMeter& Meter() const override { return inputMeter; }
    std::int32_t Sensitivity() const override { return sensitivitySlider.Position(); }
    bool CaptureOpen() const override { return captureSession.IsOpen(); }
    ui::Signal<>& SensitivityChanged() override { return sensitivitySlider.Changed; }
    const std::optional<audio::MeterStream>& MeterStream() const { return meterStream; }
    // Why the meter's stream could not open; empty while it could.
    const std::string& MeterProblem() const override { return meterProblem; }
    // The list, the choice or whether it may change changed; the meter heard more.
    ui::Signal<>& InputChanged() override { return inputChanged; }
    ui::Signal<>& MeterHeard() override { return meterHeard; }
    // The operator picks the chooser's entry; refused while a capture is open.
    void ChooseInput(int entry) override;
    // Every capture records from the input of that name from now on (empty for the server's default).
    void UseInput(const std::string& name);
    // The input may be changed: no capture of a ride is open.
    bool InputChoosable() const override { return !captureSession.IsOpen(); }
    // The count of sounds heard starts again.
    void OnSoundCountReset() override;
    // The server's inputs as they now stand, from the directory.
    void OnInputSources(const audio::InputSources& sources);
    // Opens the meter's stream when it is wanted and closes it when not.
    void FollowMeter();
    void MeterCaptureFeed(std::span<const std::int16_t> samples);
    // The start list (app/MainFormRiders.cpp): the names of the numbers, kept in riders.csv beside
    // options.ini, read at OnCreate, copied into each ride's journal folder at its Start.
    const StartList& Riders() const override { return ride.Riders(); }
    bool RidersNamed() const override;
    // Replaces the list and names the standings with it. With `keep` the file is written first: when
    // that fails korvane::Error is thrown with a message in Russian and nothing changes.
    void SetStartList(StartList list, bool keep = true) override;
    // Reads riders.csv; a file that cannot be read is told in an error box and the list stays empty.
    void LoadStartList();
    // A restored ride's own copy, when it has one: it becomes the list.
    void RestoreStartList(const std::filesystem::path& copy);
    ui::Signal<>& StartListChanged() override { return startListChanged; }
    // The event's name for the results sheet, kept in options.ini.
    const std::string& EventName() const override { return eventName_; }
    void SetEventName(const std::string& name) override;
    // The results sheet of the race as it stands, and what it is made from, copied.
    ResultsSheet MakeResultsSheet() const;
    ResultsSheetSource ResultsSheetSnapshot() const override;
    // The CSV files of the results and of the start list, each built from a copy (for the export jobs).
    ExportJobs::Build StandingsCsvBuild() const override;
    ExportJobs::Build LapTableCsvBuild() const override;
    ExportJobs::Build StartListCsvBuild() const;
    // The review of a ride: the button asks whoever shows the window to open it.
    ui::Signal<>& ReviewRequested() { return reviewRequested; }
    void OnReviewClicked() { reviewRequested.Emit(); }
    // The live results on the local network: what the loop publishes for the server after each change
    // of the clock or the standings, and whether, on which port and on which address ("" for all) they
    // are served (kept in the settings file; the window's page turns them on and off).
    LiveResults& Live() override { return liveResults; }
    bool WebResults() const override { return webResults; }
    std::int32_t WebPort() const override { return webPort; }
    const std::string& WebAddress() const override { return webAddress; }
    // The live results on or off, on a port and an address (empty: every address).
    void SetWebResults(bool on, std::int32_t port, const std::string& address) override;
    // Publishes the clock, and with `results` the standings and the lap table, while someone listens.
    void PublishLiveResults(bool results) override;

    // The clock's work that needs the form's controls and timers (app/MainFormClock.cpp).
    // The progress bar's range and, for a fresh start, the remaining-time counters.
    void PrepareCountdown();
    // Puts the next one-second tick on the counting tick that completes the current second. Run by Start
    // right after it has enabled the clock's timers.
    void AlignOneSecondTick();
    // The capture session's form glue (app/MainFormRun.cpp). Open reads the buffer slider and starts the
    // capture watch, and throws korvane::Error when the source cannot be opened; close stops the watch,
    // puts back the caption the watch changed and does an open held during its wait. Release stops the
    // device at the end of the program.
    void OpenCapture();
    void CloseCapture();
    void ReleaseCapture();
    // Shows the stall of the sound input and the disk's refusal of the ride's files in the red notice,
    // and takes it away when neither is left.
    void ShowNotices();

    // Empties the lap table and places every numbered pass-log row again, first to last.
    void RebuildLapTable();
    // Returns the clock, both tables and the detection and live lap-table counters to a new race.
    void ResetRace();

  private:
    // Whether the sound input was silent when the notice was last shown.
    bool soundSilent = false;
    // The last tick of the autostart watch when it went to sleep, Autostart being unchecked: it wakes on
    // the same grid when Autostart is armed (MainFormRun.cpp).
    std::optional<ui::Nanos> autostartAsleepFrom;
    // Where the first sound after a Start goes in the recording and the sound positions, so that both
    // keep pace with the race time (MainFormDetector.cpp).
    SoundStart soundStart;
    // The race clock: the ride length, the elapsed and remaining counters (app/MainFormClock.cpp).
    RaceClock clock;
    // The journal and recording of the ride, for restoring it after a crash, and what it reads of the
    // ride (app/MainFormJournal.cpp).
    MainFormJournalHost journalHost{*this};
    RideJournal journal{journalHost};
    // The capture session (the device, its one buffer, the stall watch) and the run's state
    // (app/MainFormRun.cpp wires them).
    CaptureSession captureSession;
    RunControl run;
    // What the meter heard, the detector that decides from it at each tick, and the log it stamps into.
    HitCounters heard;
    PassDetector detector;
    // The ride: its passes, changed only through its operations, each written to the journal before it
    // takes effect; and the lap table its passes are arranged into. The two grids show them.
    korvane::Ride ride;
    LapTable laps;
    PassLogView passLogView{ride, passLog};
    LapTableView lapTableView{laps, lapTable};
    // Results: the passes placed into the lap table, and when the lap table's standings are recomputed.
    LiveLapTable liveLapTable{ride, laps};
    StandingsSchedule standingsSchedule;

    audio::InputChoice inputChoice;
    audio::InputMeter inputMeter;
    std::optional<audio::MeterStream> meterStream;
    std::string meterProblem;
    LiveResults liveResults;
    bool webResults = false;
    std::int32_t webPort = 8080;
    std::string webAddress;
    ui::Signal<> settingsRestored;
    ui::Signal<> standingsChanged;
    ui::Signal<> inputChanged;
    ui::Signal<> meterHeard;
    ui::Signal<> startListChanged;
    ui::Signal<> reviewRequested;

    Standings namedStandings_;
    std::string eventName_;
    void NameStandings();
    // The settings options.ini was last read or written with, without the window's position; and the
    // failure to write it last told.
    Settings savedSettings_;
    std::string settingsProblem_;

    void WireHandlers();
    void WireSettingsSave();
    void WireStandings();
    // Run-control clicks that come while the capture's close waits for its buffer are held and run, in
    // order, once that close is done.
    bool HoldWhileCaptureCloses(std::function<void()> click);
    void ReleaseHeldClicks();

    void StandingsTableChanged();
    void ShowStandings();
    // The red notice follows the stall watch, and the journal hears when the sound goes and comes back.
    void ShowStallNotice();
    // With Autostart unchecked its watch sleeps; its ticks keep their grid when it wakes.
    void SleepAutostartWatch();
    void WakeAutostartWatch();
    // The ride length the race was last reset for: a change the operator refuses puts it back
    // (app/MainFormResults.cpp).
    std::string rideLengthText_ = rideLengthEdit.Text();
    // A rebuild from the passes is queued.
    bool rebuildQueued_ = false;
    // A message the form posted to itself and still queued when the form is gone finds this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    FormEnv env_;
    // Last: it is gone first, waiting for a running export before the form's parts go.
    ExportJobs exports_{env_.loop, env_.dialogs, App};
};

}  // namespace korvane
