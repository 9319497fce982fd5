#pragma once

#include <memory>
#include <string>

namespace korvane {

class MainForm;
struct RaceState;

namespace ui {
class StringGrid;
}

// Arranges the passes of the pass log into the lap table: live, the pass just stamped, and on Refresh,
// the whole log again. For the live placement it keeps an index of both grids that follows every
// change of them, whoever makes it (the detector, a Refresh, a reset, the operator's edits): the
// stamped passes of each number in the pass log, the rows of each number in the lap table and the
// lap-table rows that hold anything. A pass then costs the same at the end of a day's ride as at its
// start, and is placed exactly as a count over the whole log and a search of the whole table would.
class LapTableBuilder {
  public:
    // Follows both grids from now on (it subscribes to their notifications); they must outlive it.
    LapTableBuilder(ui::StringGrid& passLog, ui::StringGrid& lapTable);
    ~LapTableBuilder();
    LapTableBuilder(const LapTableBuilder&) = delete;
    LapTableBuilder& operator=(const LapTableBuilder&) = delete;

    // Places the pass just stamped into pass-log row `row`.
    void PlaceLive(RaceState& rs, int row);
    // Empties the lap table and places every numbered pass-log row again, first to last.
    void Rebuild();

  private:
    class Index;

    void AddCompetitorRow(const std::string& number, int col, const std::string& time);

    const ui::StringGrid& log_;
    ui::StringGrid& lap_;
    // The grids' notifications hold it weakly, so a grid that outlives the builder notifies no one.
    std::shared_ptr<Index> index_;
};

// Places the pass just stamped into the pass log's next row into the lap table.
void UpdateLapTableLive(MainForm& form);
// Empties the lap table and places every numbered pass-log row again, first to last.
void RebuildLapTable(MainForm& form);
// The same on the two tables themselves, for callers that have no form: a Refresh needs no index.
void RebuildLapTable(const ui::StringGrid& passLog, ui::StringGrid& lapTable);

}  // namespace korvane
