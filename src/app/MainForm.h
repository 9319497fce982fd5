#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ExportJobs.h"
#include "app/MainFormJournalHost.h"
#include "app/RideJournal.h"
#include "app/Settings.h"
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
#include "results/LiveLapTable.h"
#include "results/PassDetector.h"
#include "results/PassLog.h"
#include "results/Standings.h"
#include "results/StandingsSchedule.h"
#include "results/StartList.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"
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
class MainForm {
  public:
    explicit MainForm(FormEnv env);
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;
    ~MainForm();

    ui::EventLoop& Loop() const { return env_.loop; }
    // Posts a message to the form itself: it runs on the loop unless the form is gone by then.
    void PostToSelf(std::function<void()> message) {
        Loop().Post([alive = std::weak_ptr<bool>(alive_), message = std::move(message)] {
            if (alive.lock()) message();
        });
    }
    ui::Dialogs& Dialogs() const { return env_.dialogs; }
    const std::string& DecimalSeparator() const { return env_.decimalSeparator; }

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

    ui::Form Window{711, 527};
    ui::Application App;

    ui::Label creditLabel{"creditLabel", "Korvane: хронометраж по звуку"};
    ui::Label passLogCaption{"passLogCaption", "Временные отсечки:"};
    ui::GroupBox controlGroup{"controlGroup", "Управление"};
    ui::GroupBox timeGroup{"timeGroup", "Временный характеристики"};
    ui::StringGrid passLog{"passLog", 2, 5};
    ui::GroupBox audioGroup{"audioGroup", "Аудиопараметры"};
    ui::Button saveTextButton{"saveTextButton", "Сохр. TXT"};
    ui::Button saveWorkbookButton{"saveWorkbookButton", "Сохр. Excel"};
    ui::TabControl pageTabs{"pageTabs",
                            {"Таблица результатов", "Примечания", "Статистика", "Вход", "Участники", "Сеть"}};
    ui::GroupBox signalLampFrame{"signalLampFrame", ""};
    ui::GroupBox passLampFrame{"passLampFrame", ""};
    ui::GroupBox infoGroup{"infoGroup", "Информация"};
    ui::Button refreshButton{"refreshButton", "Обновить"};
    ui::Button manualPassButton{"manualPassButton", "Отсечка"};
    // Shown in red while the sound input is silent (the server gone, the input not answering), and
    // while the disk refuses the ride's journal or recording (ShowNotices).
    ui::Label soundNotice{"soundNotice", ""};
    // Whether the sound input was silent when the notice was last shown.
    bool soundSilent = false;

    ui::Button startButton{"startButton", "Старт"};
    ui::Button stopButton{"stopButton", "Стоп"};
    ui::Button resetButton{"resetButton", "Сброс"};

    ui::Label elapsedLabel{"elapsedLabel", "00:00:00"};
    ui::Label rideLengthCaption{"rideLengthCaption", "Время заезда (мин):"};
    ui::Label remainingLabel{"remainingLabel", "00:00:00"};
    ui::Label elapsedCaption{"elapsedCaption", "Время заезда:"};
    ui::Label remainingCaption{"remainingCaption", "Время до конца заезда:"};
    ui::Label elapsedHundredthsLabel{"elapsedHundredthsLabel", ":00"};
    ui::Label remainingHundredthsLabel{"remainingHundredthsLabel", ":00"};
    ui::Edit rideLengthEdit{"rideLengthEdit", "60"};
    ui::UpDown rideLengthSpinner{"rideLengthSpinner", rideLengthEdit, 0, 1440, 5, 60};
    ui::ProgressBar rideProgress{"rideProgress"};
    ui::CheckBox autostartBox{"autostartBox", "Автостарт"};

    ui::Label bufferCaption{"bufferCaption", "Размер буффера:"};
    ui::Label sensitivityCaption{"sensitivityCaption", "Чувствительность:"};
    ui::Label deadTimeCaption{"deadTimeCaption", "Задержка (сек):"};
    ui::Label bufferReadout{"bufferReadout", "0"};
    ui::Label sensitivityReadout{"sensitivityReadout", "0"};
    ui::Label deadTimeReadout{"deadTimeReadout", "0"};
    ui::TrackBar bufferSlider{"bufferSlider", 0, 10, 0};
    ui::TrackBar sensitivitySlider{"sensitivitySlider", 1, 10, 8};
    ui::TrackBar deadTimeSlider{"deadTimeSlider", 1, 10, 10};
    ui::CheckBox lengthFilterBox{"lengthFilterBox", "Фильтр дл.сигнала"};

    ui::StringGrid lapTable{"lapTable", 3, 5};
    ui::Panel notesPanel{"notesPanel"};
    ui::Button clearNotesButton{"clearNotesButton", "Очистить"};
    ui::Memo notesMemo{"notesMemo"};

    ui::RadioButton signalLamp{"signalLamp", "Сигнал"};
    ui::RadioButton passLamp{"passLamp", "Фильтр"};

    ui::Label bestLapCaption{"bestLapCaption", "Лучьшее время круга:"};
    ui::Label leaderLabel{"leaderLabel", ""};
    ui::Label bestLapLabel{"bestLapLabel", "—"};
    ui::Label leaderCaption{"leaderCaption", "Лидер номер: —"};
    // The leader's name from the start list, under the number; empty without one.
    ui::Label leaderNameLabel{"leaderNameLabel", ""};

    // Created in the order in which coinciding deadlines are served: the counting tick, the one-second
    // tick, the display tick, the detector tick, the autostart watch.
    ui::Timer countingTick;
    ui::Timer secondTick;
    ui::Timer displayTick;
    ui::Timer detectorTick;
    ui::Timer autostartWatch;
    // The last tick of the autostart watch when it went to sleep, Autostart being unchecked: it wakes on
    // the same grid when Autostart is armed (MainFormRun.cpp).
    std::optional<ui::Nanos> autostartAsleepFrom;
    // Where the first sound after a Start goes in the recording and the sound positions, so that both
    // keep pace with the race time (MainFormDetector.cpp).
    SoundStart soundStart;
    // Runs while a capture is open and tells the operator when the sound input stops returning buffers.
    ui::Timer captureWatch;
    // Armed by the first change of a setting not yet saved: when it fires, options.ini and the journal
    // get the settings as they then stand, so a burst of changes (a slider dragged, a name typed) costs
    // one write (app/MainFormJournal.cpp).
    ui::Timer settingsSave;

    ui::SaveDialog textSaveDialog{"textSaveDialog", "result", "txt|.txt", 2};
    ui::SaveDialog workbookSaveDialog{"workbookSaveDialog", "results", "xls|.xls", 2};
    // The statistics page's and the riders' page's files.
    ui::SaveDialog pdfSaveDialog{"pdfSaveDialog", "results.pdf", "PDF|.pdf", 1};
    ui::SaveDialog standingsCsvSaveDialog{"standingsCsvSaveDialog", "results.csv", "CSV|.csv", 1};
    ui::SaveDialog lapTableCsvSaveDialog{"lapTableCsvSaveDialog", "laps.csv", "CSV|.csv", 1};
    ui::SaveDialog startListSaveDialog{"startListSaveDialog", "riders.csv", "CSV|.csv", 1};

    // Every file the operator saves: refused while another export runs, then the dialog, then the bytes
    // built off the loop from what `snapshot` copies once the name is chosen (ExportJobs).
    using ExportSnapshot = std::function<ExportJobs::Build()>;
    void SaveThroughDialog(ui::SaveDialog& dialog, const ExportSnapshot& snapshot);
    ExportJobs& Exports() { return exports_; }

    // The settings file's values shown in the controls, and taken from them to be kept
    // (app/MainFormJournal.cpp).
    void ShowSettings(const Settings& settings);
    Settings SettingsShown() const;
    // A setting changed, by the operator or the program: saved within settingsSave's interval.
    void SettingChanged();
    // Writes the settings that differ from the last saved ones into options.ini (when the form saves
    // settings) and into the journal. A failure is told once in the error box until a write succeeds.
    void SaveSettings();
    // A restored ride's input, event name and live results (the journal's record of them); the window's
    // pages follow through SettingsRestored.
    void ShowRideSetup(const JournalContents::Setup& setup);
    ui::Signal<> SettingsRestored;

    // The race clock: the ride length, the elapsed and remaining counters (app/MainFormClock.cpp).
    RaceClock clock;
    // The journal and recording of the ride, for restoring it after a crash, and what it reads of the
    // ride (app/MainFormJournal.cpp).
    MainFormJournalHost journalHost{*this};
    RideJournal Journal{journalHost};
    // The capture session (the device, its one buffer, the stall watch) and the run's state
    // (app/MainFormRun.cpp wires them).
    CaptureSession captureSession;
    RunControl run;
    // What the meter heard, the detector that decides from it at each tick, and the log it stamps into.
    HitCounters heard;
    PassDetector detector;
    PassLog passes{passLog,
                   {[this](std::int32_t row, const std::string& time, bool manual) {
                        if (manual) {
                            Journal.ManualPassStamped(row, time);
                        } else {
                            Journal.PassStamped(row, time);
                        }
                    },
                    [this](std::int32_t row) { liveLapTable.PlaceLive(row); },
                    [this](std::int32_t row, bool struck) { Journal.RowStruck(row, struck); },
                    [this](std::int32_t row, const std::string& time, const std::string& number) {
                        Journal.PassInserted(row, time, number);
                    },
                    [this] { liveLapTable.RebuildFromPasses(); }}};
    // Results: the passes placed into the lap table, and when the lap table's standings are recomputed.
    LiveLapTable liveLapTable{passLog, lapTable};
    StandingsSchedule standingsSchedule;

    // The standings of the lap table, recomputed once after each burst of lap-table changes, during a
    // run no more often than a few times a second; the information group shows them, and
    // StandingsChanged follows every recompute.
    const Standings& CurrentStandings() const { return namedStandings_; }
    ui::Signal<> StandingsChanged;
    // Off, nothing recomputes the standings as the lap table changes (for a run that no one watches);
    // on again, they are recomputed at once.
    void SetStandingsWatched(bool watched);

    // The sound input (app/MainFormInput.cpp): the server's inputs and the one chosen, which every
    // capture opens, and the level meter, fed by the ride's capture while one is open and otherwise, while
    // the input's tab shows, by a stream of its own; closed, nothing of it wakes. The meter is fed only
    // while MeterHeard has a listener: whatever shows it listens while it is on screen.
    static constexpr int kInputTab = 3;
    audio::InputChoice inputChoice;
    audio::InputMeter inputMeter;
    std::optional<audio::MeterStream> meterStream;
    // Why the meter's stream could not open; empty while it could.
    std::string meterProblem;
    // The list, the choice or whether it may change changed; the meter heard more.
    ui::Signal<> InputChanged;
    ui::Signal<> MeterHeard;
    // The operator picks the chooser's entry; refused while a capture is open.
    void ChooseInput(int entry);
    // Every capture records from the input of that name from now on (empty for the server's default).
    void UseInput(const std::string& name);
    // The input may be changed: no capture of a ride is open.
    bool InputChoosable() const { return !captureSession.IsOpen(); }
    // The count of sounds heard starts again.
    void OnSoundCountReset();
    // The server's inputs as they now stand, from the directory.
    void OnInputSources(const audio::InputSources& sources);
    // Opens the meter's stream when it is wanted and closes it when not.
    void FollowMeter();
    void MeterCaptureFeed(std::span<const std::int16_t> samples);
    // The start list (app/MainFormRiders.cpp): the names of the numbers, kept in riders.csv beside
    // options.ini, read at OnCreate, copied into each ride's journal folder at its Start.
    const StartList& Riders() const { return startList_; }
    // Replaces the list and names the standings with it. With `keep` the file is written first: when
    // that fails korvane::Error is thrown with a message in Russian and nothing changes.
    void SetStartList(StartList list, bool keep = true);
    // Reads riders.csv; a file that cannot be read is told in an error box and the list stays empty.
    void LoadStartList();
    // A restored ride's own copy, when it has one: it becomes the list.
    void RestoreStartList(const std::filesystem::path& copy);
    ui::Signal<> StartListChanged;
    // The event's name for the results sheet, kept in options.ini.
    const std::string& EventName() const { return eventName_; }
    void SetEventName(const std::string& name);
    // The results sheet of the race as it stands, and what it is made from, copied.
    ResultsSheet MakeResultsSheet() const;
    ResultsSheetSource ResultsSheetSnapshot() const;
    // The CSV files of the results and of the start list, each built from a copy (for the export jobs).
    ExportJobs::Build StandingsCsvBuild() const;
    ExportJobs::Build LapTableCsvBuild() const;
    ExportJobs::Build StartListCsvBuild() const;
    // The review of a ride: the button asks whoever shows the window to open it.
    ui::Button reviewButton{"reviewButton", "Разбор заезда"};
    ui::Signal<> ReviewRequested;
    void OnReviewClicked() { ReviewRequested.Emit(); }
    // The live results on the local network: what the loop publishes for the server after each change
    // of the clock or the standings, and whether, on which port and on which address ("" for all) they
    // are served (kept in the settings file; the window's page turns them on and off).
    LiveResults liveResults;
    bool webResults = false;
    std::int32_t webPort = 8080;
    std::string webAddress;
    // The live results on or off, on a port and an address (empty: every address).
    void SetWebResults(bool on, std::int32_t port, const std::string& address);
    // Publishes the clock, and with `results` the standings and the lap table, while someone listens.
    void PublishLiveResults(bool results);

  private:
    StartList startList_;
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

// The clock's work that needs the form's controls and timers (app/MainFormClock.cpp).
// The progress bar's range and, for a fresh start, the remaining-time counters.
void PrepareCountdown(MainForm& form);
// Puts the next one-second tick on the counting tick that completes the current second. Run by Start
// right after it has enabled the clock's timers.
void AlignOneSecondTick(MainForm& form);
// The pass time as the displays show it now: the elapsed time followed by its hundredths.
std::string PassTimeText(const MainForm& form);
// The capture session's form glue (app/MainFormRun.cpp). Open reads the buffer slider and starts the
// capture watch, and throws korvane::Error when the source cannot be opened; close stops the watch,
// puts back the caption the watch changed and does an open held during its wait. Release stops the
// device at the end of the program.
void OpenCapture(MainForm& form);
void CloseCapture(MainForm& form);
void ReleaseCapture(MainForm& form);
// Shows the stall of the sound input and the disk's refusal of the ride's files in the red notice,
// and takes it away when neither is left.
void ShowNotices(MainForm& form);

// A number as the toolkit's general float format writes it, with the given decimal separator.
std::string FormatFloat(double value, const std::string& decimalSeparator);

// Empties the lap table and places every numbered pass-log row again, first to last.
void RebuildLapTable(MainForm& form);
// Returns the clock, both tables and the detection and live lap-table counters to a new race.
void ResetRace(MainForm& form);

}  // namespace korvane
