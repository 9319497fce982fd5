// The form's glue to the results: the live lap table and Refresh, the standings and the information
// group, the reset of a race and the exports of the lap table.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "app/MainForm.h"
#include "export/TextExport.h"
#include "export/WorkbookExport.h"
#include "results/Standings.h"

namespace korvane {

namespace {

// What the information group shows where nothing is known yet: no text that could pass for a result.
const char* const kUnknown = "—";
const char* const kLeaderCaption = "Лидер номер:";

// The exact time of the race's best lap; and, when the sound finds another lap faster, that one too.
std::string BestLapHint(const Standings& s) {
    if (!s.best) return "";
    const Standings::Competitor& holder = s.competitors[s.best->competitor];
    std::string hint;
    for (const Standings::Lap& lap : holder.laps) {
        if (lap.lap != s.best->lap || !lap.exactDuration) continue;
        hint = "Точно: " + FormatExactLap(*lap.exactDuration, lap.exactMeasured);
        if (!lap.exactMeasured) hint += "\n" + ExactLapLegend();
    }
    const std::optional<Standings::BestExactLap>& exact = s.bestExact;
    if (exact && (exact->competitor != s.best->competitor || exact->lap != s.best->lap)) {
        hint += (hint.empty() ? "" : "\n") + std::string("Точно быстрее всех: № ") +
                s.competitors[exact->competitor].number + ", круг " + std::to_string(exact->lap) + ", " +
                FormatExactLap(exact->duration, exact->measured);
    }
    return hint;
}

}  // namespace

void MainForm::RebuildLapTable() {
    liveLapTable.Rebuild();
}

void MainForm::OnRefreshClicked() {
    RebuildLapTable();
}

void MainForm::RebuildFromPassesSoon() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    PostToSelf([this] {
        rebuildQueued_ = false;
        liveLapTable.RebuildFromPasses();
    });
}

void MainForm::StrikePasses(const std::vector<std::int32_t>& rows, bool struck) {
    ride.Strike(rows, struck);
}

bool MainForm::AddPass(const std::string& time, const std::string& number) {
    if (const std::optional<std::string> problem = ride.PutIn(time, number)) {
        Dialogs().ShowError(App.Title(), "Отсечка не добавлена: " + *problem);
        return false;
    }
    return true;
}

void MainForm::WireStandings() {
    laps.CellChanged.Connect([this](int, int) { StandingsTableChanged(); });
    laps.ShapeChanged.Connect([this] { StandingsTableChanged(); });
}

// A run is being timed while the detector ticks.
void MainForm::StandingsTableChanged() {
    standingsSchedule.TableChanged(detectorTick.Enabled());
}

void MainForm::SetStandingsWatched(bool watched) {
    standingsSchedule.SetWatched(watched, detectorTick.Enabled());
}

// Under the best lap's heading its time and its rider; the leader's number after the leader's caption.
void MainForm::ShowStandings() {
    NameStandings();
    const Standings& standings = namedStandings_;
    const Standings::Competitor* leader = standings.Leader();
    const std::optional<Standings::BestLap>& best = standings.best;
    bestLapLabel.SetCaption(best ? FormatPassTime(best->duration) : kUnknown);
    bestLapLabel.SetHint(BestLapHint(standings));
    leaderLabel.SetCaption(best ? "№ " + standings.competitors[best->competitor].number : "");
    leaderCaption.SetCaption(std::string(kLeaderCaption) + " " + (leader ? leader->number : kUnknown));
    leaderNameLabel.SetCaption(leader ? leader->name : "");
    standingsChanged.Emit();
    PublishLiveResults(true);
}

void MainForm::PublishLiveResults(bool results) {
    if (!liveResults.Listening()) return;
    RaceSnapshot::Clock shown{elapsedLabel.Caption(), remainingLabel.Caption(), secondTick.Enabled(),
                              clock.RideMinutes()};
    if (!results) {
        liveResults.PublishClock(shown);
        return;
    }
    RaceSnapshot::Results now{namedStandings_, {}};
    now.lapTable.resize(static_cast<std::size_t>(std::max(laps.RowCount(), 0)));
    for (int row = 0; row < laps.RowCount(); ++row) {
        auto& cells = now.lapTable[static_cast<std::size_t>(row)];
        for (int col = 0; col < laps.ColCount(); ++col) cells.push_back(laps.Cell(col, row));
    }
    liveResults.PublishResults(std::move(now), shown);
}

void MainForm::ResetRace() {
    elapsedLabel.SetCaption("00:00:00");
    remainingLabel.SetCaption("00:00:00");
    elapsedHundredthsLabel.SetCaption(":00");
    remainingHundredthsLabel.SetCaption(":00");
    clock.ClearElapsed();
    rideProgress.SetPosition(0);
    run.Reset();
    ride.Reset();
    laps.Clear();
    liveLapTable.ResetCounts();
    heard.Reset();
}

namespace {

// A question whose Yes throws the ride away: No is what Enter gives. While it is open the autostart
// watch waits: a sound must not start the race that the answer may clear.
bool AgreedToLoseTheRide(MainForm& f, const std::string& question) {
    const bool watching = f.Ui().autostartWatch.Enabled();
    f.Ui().autostartWatch.SetEnabled(false);
    const bool yes = f.Dialogs().AskYesNoDefaultNo(f.Ui().App.Title(), question);
    f.Ui().autostartWatch.SetEnabled(watching);
    return yes;
}

// A reset that would throw stamped passes away asks first.
bool ResetAgreed(MainForm& f) {
    if (f.CurrentRide().NextRow() <= 1) return true;
    return AgreedToLoseTheRide(f, "Сбросить заезд? Все отсечки будут удалены.");
}

}  // namespace

// A running ride would stop untimed; a stopped one not reset ends with the window, its journal closed.
bool MainForm::CloseAgreed() {
    if (run.CurrentState() == RunControl::State::Running)
        return AgreedToLoseTheRide(*this, "Заезд идёт. Закрыть программу? Хронометраж остановится.");
    if (ride.NextRow() > 1)
        return AgreedToLoseTheRide(*this, "Заезд остановлен, но не сброшен. Закрыть программу?");
    return true;
}

// A reset is the clean end of a ride: its journal is closed, so it is not offered for restoring.
void MainForm::OnResetClicked() {
    if (!ResetAgreed(*this)) return;
    ResetRace();
    journal.RideEnded(RideEnd::Reset);
}

void MainForm::OnRideLengthChanged() {
    // Putting a refused length back raises this handler once more, with the length the race has.
    if (rideLengthEdit.Text() == rideLengthText_) return;
    if (!ResetAgreed(*this)) {
        rideLengthEdit.SetText(rideLengthText_);
        return;
    }
    rideLengthText_ = rideLengthEdit.Text();
    ResetRace();
    journal.RideEnded(RideEnd::RideLength);
}

void MainForm::SaveThroughDialog(ui::SaveDialog& dialog, const ExportSnapshot& snapshot) {
    if (exports_.RefusedWhileBusy()) return;
    if (!dialog.Execute(Dialogs())) return;
    const std::string path = dialog.ChosenPath();
    // The dialog cannot ask itself: the name it was given may lack the extension the file gets. A file
    // of yesterday's results is not replaced by a stray Enter.
    std::error_code error;
    const std::filesystem::file_status there = std::filesystem::symlink_status(path, error);
    if (std::filesystem::exists(there) && !std::filesystem::is_directory(there) &&
        !Dialogs().AskYesNoDefaultNo(App.Title(), "Файл «" + path + "» уже есть. Заменить его?"))
        return;
    exports_.Save(path, snapshot());
}

namespace {

// The lap table's copy, for a file built from it off the loop.
using LapTableFile = std::string (*)(const LapTable&);
ExportJobs::Build LapTableBuild(const LapTable& lapTable, LapTableFile file) {
    return [grid = std::shared_ptr<const LapTable>(lapTable.CopyOfCells()), file] {
        return ExportJobs::Built{file(*grid), ""};
    };
}

// The text file with the note of the cells whose characters Windows-1251 lacks.
ExportJobs::Build LapTableTextBuild(const LapTable& lapTable) {
    return [grid = std::shared_ptr<const LapTable>(lapTable.CopyOfCells())] {
        LapTableTextBytes file = EncodeLapTableText(*grid);
        return ExportJobs::Built{std::move(file.bytes), "", LostCharactersNote(*grid, file.lost)};
    };
}

}  // namespace

void MainForm::OnSaveTextClicked() {
    if (LapTableEmpty(laps)) {
        Dialogs().ShowMessage(App.Title(), "Нефиг писать!");
        return;
    }
    textSaveDialog.SetTitle("Сохранить файл");
    SaveThroughDialog(textSaveDialog, [this] { return LapTableTextBuild(laps); });
}

void MainForm::OnSaveWorkbookClicked() {
    // Checked first: a table the format cannot hold is reported before the operator picks a name.
    CheckLapTableWorkbook(laps);
    workbookSaveDialog.SetTitle("Сохранить файл");
    SaveThroughDialog(workbookSaveDialog, [this] { return LapTableBuild(laps, LapTableWorkbook); });
}

void MainForm::SavePdfThroughDialog(std::function<ExportJobs::Build()> pdf) {
    pdfSaveDialog.SetTitle("Сохранить результаты в PDF");
    SaveThroughDialog(pdfSaveDialog, pdf);
}

void MainForm::SaveStandingsCsvThroughDialog() {
    standingsCsvSaveDialog.SetTitle("Сохранить итоги в CSV");
    SaveThroughDialog(standingsCsvSaveDialog, [this] { return StandingsCsvBuild(); });
}

void MainForm::SaveLapTableCsvThroughDialog() {
    lapTableCsvSaveDialog.SetTitle("Сохранить таблицу кругов в CSV");
    SaveThroughDialog(lapTableCsvSaveDialog, [this] { return LapTableCsvBuild(); });
}

}  // namespace korvane
