#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ride/PassTime.h"

namespace korvane {

class LapTable;
class Ride;
// Exact durations, measured on the sound.
using Microseconds = std::int64_t;

// Where the race stands, read from the lap table: one entry per competitor row, in order of position.
struct Standings {
    // One recognised pass of a competitor: the lap it ended and, when it can be told, how long it took.
    struct Lap {
        int lap = 0;  // the lap table column it stands in, "Круг <lap>"
        Hundredths pass = 0;
        // Empty when the pass is not later than the competitor's previous pass.
        std::optional<Hundredths> duration;

        // Exact times: the sound position of the pass's first loud sample, when the sound gave it (not
        // for a pass stamped by hand, put in afterwards or written over by the operator). Whenever the
        // lap has a duration it has an exact one, measured between the onsets of its two passes (the
        // first lap from the start) or, when one of them has none, the duration of the time texts.
        std::optional<std::int64_t> onset;
        std::optional<Microseconds> exactDuration;
        bool exactMeasured = false;
    };

    struct Competitor {
        int place = 0;  // 1 for the leader; 0 while the competitor has no lap yet
        std::string number;
        int row = 0;  // its lap table row
        std::vector<Lap> laps;
        std::optional<Hundredths> lastLap;
        std::optional<Hundredths> bestLap;
        std::optional<Hundredths> averageLap;
        // Behind the leader: whole laps, or on the same lap count the time of the last pass.
        int lapsBehind = 0;
        std::optional<Hundredths> timeBehind;

        // Exact times of the laps' exact durations; `...Measured` is false when a lap in it is timed by
        // its time texts.
        std::optional<Microseconds> bestLapExact;
        bool bestLapExactMeasured = false;
        std::optional<Microseconds> averageLapExact;
        bool averageLapExactMeasured = false;

        // The rider's name from the start list; empty when the number is not on it.
        std::string name;

        int LapCount() const { return static_cast<int>(laps.size()); }
        Hundredths LastPass() const { return laps.empty() ? 0 : laps.back().pass; }
    };

    struct BestLap {
        std::size_t competitor = 0;  // index into competitors
        int lap = 0;
        Hundredths pass = 0;
        Hundredths duration = 0;
    };

    std::vector<Competitor> competitors;
    std::optional<BestLap> best;

    // The race's fastest lap by the exact durations, which need not be the one `best` names.
    struct BestExactLap {
        std::size_t competitor = 0;  // index into competitors
        int lap = 0;
        Microseconds duration = 0;
        bool measured = false;
    };
    std::optional<BestExactLap> bestExact;

    // The leader, once some competitor has a lap.
    const Competitor* Leader() const {
        return !competitors.empty() && competitors.front().place == 1 ? &competitors.front() : nullptr;
    }
};

// Reads rows 1..RowCount-1 and columns 0..ColCount-1: column 0 the number, the others the pass times.
// A row without a number is no competitor. A cell that is not a pass time is no pass: the next pass
// is measured from the last recognised one before it.
Standings ComputeStandings(const LapTable& lapTable);
// The same, with the exact times: each lap's pass is found in the ride (rows 1..RowCount-1 not struck,
// by its number and time, the k-th such lap of a competitor as the k-th such row) and its onset taken
// from the pass. The ranking and every other field are those of the lap table alone.
Standings ComputeStandings(const LapTable& lapTable, const Ride& passLog);

// "круг", "круга" or "кругов", as the Russian number before it asks.
std::string LapsWord(int count);
// "" for the leader and for a competitor without a lap, "+2 круга", or "+00:00:03:25".
std::string FormatGap(const Standings::Competitor& competitor);

// The standings as the statistics table shows them: the column names, then a competitor's cells.
const std::vector<std::string>& StandingsHeader();
std::vector<std::string> StandingsCells(const Standings::Competitor& competitor);
// The header line and one line per competitor, cells separated by TAB, each line ending in "\n".
std::string FormatStandingsTsv(const Standings& standings);

// An exact duration as M:SS.mmm, rounded to the millisecond ("1:05.032", "75:00.000"), with the mark
// after it when it is timed by time texts.
std::string FormatExactLap(Microseconds duration, bool measured);
// The mark of an exact time timed by time texts, and what it means.
inline constexpr const char* kExactLapMark = "*";
const std::string& ExactLapLegend();
// The exact columns, which follow the others: their names, a competitor's cells, and whether a cell
// of them carries the mark.
const std::vector<std::string>& ExactStandingsHeader();
std::vector<std::string> ExactStandingsCells(const Standings::Competitor& competitor);
bool AnyExactLapMarked(const Standings& standings);
// FormatStandingsTsv with the exact columns after the others; when a cell carries the mark, the legend
// follows as a last line.
std::string FormatStandingsTsv(const Standings& standings, bool exact);
class StartList;
// Gives each competitor the name the start list has for its number.
void NameCompetitors(Standings& standings, const StartList& riders);
// Where tables that show names put the name: right after the number.
inline constexpr std::size_t kNameColumn = 2;
inline constexpr const char* kNameHeader = "Имя";
// A row of cells (StandingsHeader or StandingsCells) with the name column put in.
std::vector<std::string> WithNameColumn(std::vector<std::string> cells, std::string name);
// The header and a competitor's cells as every table of the standings shows them: the seven columns, the
// name after the number when `named`, the exact columns after the others when `exact`.
std::vector<std::string> StandingsHeaderRow(bool named, bool exact);
std::vector<std::string> StandingsRow(const Standings::Competitor& competitor, bool named, bool exact);
// FormatStandingsTsv with the name column (and the exact columns after the others when asked).
std::string FormatNamedStandingsTsv(const Standings& standings, bool exact = false);

}  // namespace korvane
