#pragma once

#include <memory>
#include <string>

namespace korvane {

class LapTable;
class Ride;

// Arranges the passes of the ride into the lap table: live, the pass just stamped, and on Refresh, the
// whole log again. It owns what the live placements count and, for them, an index of both tables that
// follows every change of them, whoever makes it (the detector, a Refresh, a reset, the operator's
// edits): the stamped passes of each number in the pass log, the rows of each number in the lap table
// and the lap-table rows that hold anything. A pass then costs the same at the end of a day's ride as
// at its start, and is placed exactly as a count over the whole log and a search of the whole table
// would.
class LiveLapTable {
  public:
    // What the live placements have counted since the last reset.
    struct Counts {
        // Competitor rows the placements opened.
        int riders = 0;
        // A first lap was placed, which makes the table at least two columns wide.
        bool widened = false;
        // The row of the last further lap placed into a competitor's existing row, or 0.
        int row = 0;
        bool operator==(const Counts&) const = default;
    };

    // Follows the ride and the lap table from now on (it subscribes to their notifications); they must
    // outlive it.
    LiveLapTable(Ride& ride, LapTable& lapTable);
    ~LiveLapTable();
    LiveLapTable(const LiveLapTable&) = delete;
    LiveLapTable& operator=(const LiveLapTable&) = delete;

    // Places the pass just stamped into pass-log row passRow.
    void PlaceLive(int passRow);
    // Empties the lap table and places every numbered pass-log row that is not struck again (Refresh).
    void Rebuild();
    // Empties the lap table and places every numbered pass that is not struck again: the table the live
    // placements would have built had every number been typed ahead. A number typed ahead has no time
    // yet and stays out, so its pass is later placed live into a row of its own, not a second one.
    void RebuildFromPasses();
    const Counts& Live() const { return counts_; }
    // A new race: nothing counted yet. The tables are cleared by their own owners.
    void ResetCounts() { counts_ = {}; }

  private:
    class Index;

    void AddCompetitorRow(const std::string& number, int col, const std::string& time);

    const Ride& log_;
    LapTable& lap_;
    Counts counts_;
    // The notifications hold it weakly, so a table that outlives this one notifies no one.
    std::shared_ptr<Index> index_;
};

// Which pass-log rows a rebuild places: every numbered row (a Refresh, which gives a number typed ahead
// an empty lap), or only the numbered rows that have a time.
enum class RebuiltRows { Numbered, Passes };

// Empties the lap table and places the pass-log rows that are not struck again, first to last: a
// rebuild needs no index.
void RebuildLapTable(const Ride& ride, LapTable& lapTable, RebuiltRows rows = RebuiltRows::Numbered);

}  // namespace korvane
