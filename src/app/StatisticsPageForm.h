#pragma once

#include <functional>

#include "app/ExportJobs.h"
#include "export/ResultsSheet.h"
#include "ui/Signal.h"

namespace korvane {

struct Standings;

// What the statistics page ("Статистика") reads of the window and asks of it: the standings as they
// stand, and the files made of them, built off the loop.
class StatisticsPageForm {
  public:
    virtual ~StatisticsPageForm() = default;

    virtual const Standings& CurrentStandings() const = 0;
    // The start list names the riders: the tables show a name column.
    virtual bool RidersNamed() const = 0;
    virtual ExportJobs& Exports() = 0;
    // What the results sheet is made from, copied; the CSV files of the results and the lap table.
    virtual ResultsSheetSource ResultsSheetSnapshot() const = 0;
    virtual ExportJobs::Build StandingsCsvBuild() const = 0;
    virtual ExportJobs::Build LapTableCsvBuild() const = 0;
    // The operator saves through the program's save dialogs; the PDF's bytes come from `pdf`, which
    // the page builds from a snapshot (its drawing is the window's).
    virtual void SavePdfThroughDialog(std::function<ExportJobs::Build()> pdf) = 0;
    virtual void SaveStandingsCsvThroughDialog() = 0;
    virtual void SaveLapTableCsvThroughDialog() = 0;
    virtual ui::Signal<>& StandingsChanged() = 0;
};

}  // namespace korvane
