// The form's glue to the start list and the results to hand out: the list and its file, the names in
// the standings, the event name, the results sheet and the CSV files.
#include <string>

#include "app/MainForm.h"
#include "app/MainFormJournalHost.h"
#include "export/ResultsCsv.h"
#include "results/StartListText.h"

namespace korvane {

namespace {

// Beside options.ini, in the working folder.
const std::string kStartListPath = std::string("./") + kStartListFile;

}  // namespace

std::string MainFormJournalHost::StartListFile() const {
    return form_.Riders().Empty() ? std::string() : StartListCsv(form_.Riders());
}

void MainForm::NameStandings() {
    namedStandings_ = standingsSchedule.Current();
    NameCompetitors(namedStandings_, ride.Riders());
}

void MainForm::SetStartList(StartList list, bool keep) {
    if (keep) WriteStartListFile(kStartListPath, list);
    ride.SetRiders(std::move(list));
    startListChanged.Emit();
    ShowStandings();
}

void MainForm::LoadStartList() {
    StartListImport read = ReadStartListFile(kStartListPath);
    if (!read.list) {
        // Told once the window shows; the file stays as it is until the list is changed.
        PostToSelf([this, message = read.error] {
            Dialogs().ShowError(App.Title(), "Список участников не загружен: " + message);
        });
        return;
    }
    SetStartList(std::move(*read.list), false);
}

void MainForm::RestoreStartList(const std::filesystem::path& copy) {
    StartListImport read = ReadStartListFile(copy);
    // No copy: the ride was started without a list, and the list there is stays.
    if (!read.list || read.list->Empty()) return;
    try {
        SetStartList(*read.list);
    } catch (const std::exception& e) {
        // The names show all the same; only the file beside options.ini keeps the old list.
        SetStartList(std::move(*read.list), false);
        Dialogs().ShowError(App.Title(), e.what());
    }
}

void MainForm::SetEventName(const std::string& name) {
    std::string clean = CleanEventName(name);
    if (clean == eventName_) return;
    eventName_ = std::move(clean);
    SettingChanged();
}

ResultsSheet MainForm::MakeResultsSheet() const {
    return ResultsSheetSnapshot().Make();
}

ResultsSheetSource MainForm::ResultsSheetSnapshot() const {
    ResultsSheetInfo info;
    info.eventName = eventName_;
    info.started = journal.StartedText();
    // Before a first Start the clock has no length yet: the one set for the ride is shown.
    info.rideMinutes = info.started.empty() ? rideLengthSpinner.Position() : clock.RideMinutes();
    return {namedStandings_, laps.CopyOfCells(), std::move(info)};
}

ExportJobs::Build MainForm::StandingsCsvBuild() const {
    return [standings = namedStandings_, names = !ride.Riders().Empty()] {
        return ExportJobs::Built{StandingsCsv(standings, names), ""};
    };
}

ExportJobs::Build MainForm::LapTableCsvBuild() const {
    return [grid = std::shared_ptr<const LapTable>(laps.CopyOfCells())] {
        return ExportJobs::Built{LapTableCsv(*grid), ""};
    };
}

ExportJobs::Build MainForm::StartListCsvBuild() const {
    return [list = ride.Riders()] { return ExportJobs::Built{StartListCsv(list), ""}; };
}

bool MainForm::RidersNamed() const {
    return !ride.Riders().Empty();
}

void MainForm::SaveStartListThroughDialog() {
    startListSaveDialog.SetTitle("Сохранить список участников");
    SaveThroughDialog(startListSaveDialog, [this] { return StartListCsvBuild(); });
}

void MainForm::ShowError(const std::string& text) {
    Dialogs().ShowError(App.Title(), text);
}

void MainForm::ShowMessage(const std::string& text) {
    Dialogs().ShowMessage(App.Title(), text);
}

}  // namespace korvane
