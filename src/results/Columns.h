#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results/Standings.h"

namespace korvane {

// The standings' columns, listed once. The statistics page, the PDF, the CSV, the replay's text, the
// live page and its JSON all take their columns, titles and cells from this list, so that a column is
// added in one place.

// Which tables show a column: all of them, those that show the start list's names, those that show the
// laps measured on the sound.
enum class ColumnGroup { kAlways, kNamed, kExact };

// What a column's cells hold. Tables show a cell as its text; the JSON gives a count as a number (a place
// 0 for a rider without one) and a lap time not known as null; the live page shows lap times and gaps as
// durations.
enum class CellKind {
    kText,
    kCount,
    kPlace,    // empty for a rider without a lap
    kLapTime,  // a time of the window's form, empty when not known
    kGap,      // FormatGap's text
};

// Where the live page shows a column: on a phone's first screen, further right, or not at all.
enum class LivePlace { kFirstScreen, kFurther, kNone };

struct StandingsColumn {
    const char* key;    // stable ASCII: the name of the field in the JSON
    const char* title;  // the column's name in the tables
    ColumnGroup group;
    std::string (*cell)(const Standings::Competitor&);
    CellKind kind = CellKind::kText;
    // Words (the number, the name) read from the left; figures are centred.
    bool leftAligned = false;
    // The columns that tell whose row it is: a table sliced to fit a page repeats them in each slice.
    bool identifies = false;
    // On the live page: where, under what heading (the title when null) and the words it abbreviates
    // (none when null), and the class of its cells, which the page's style and tests find it by.
    LivePlace live = LivePlace::kFurther;
    const char* heading = nullptr;
    const char* expansion = nullptr;
    const char* pageClass = "";

    std::string Heading() const { return heading ? heading : title; }
};

// Every column, in the order of the tables.
const std::vector<StandingsColumn>& AllStandingsColumns();

// A choice of columns in the list's order.
using ColumnChoice = std::vector<const StandingsColumn*>;
// The columns of the tables: the name after the number when `named`, the exact columns after the
// others when `exact`.
ColumnChoice StandingsColumns(bool named, bool exact);
// The live page's columns in its order: those of a phone's first screen, then the others.
ColumnChoice LiveColumns();
// Where the column of `key` stands in the choice; -1 when it is not in it.
int ColumnIndex(const ColumnChoice& columns, std::string_view key);

// The columns' titles, and a competitor's cells under them.
std::vector<std::string> StandingsHeaderRow(const ColumnChoice& columns);
std::vector<std::string> StandingsRow(const Standings::Competitor& competitor, const ColumnChoice& columns);
// The same for StandingsColumns(named, exact).
std::vector<std::string> StandingsHeaderRow(bool named, bool exact);
std::vector<std::string> StandingsRow(const Standings::Competitor& competitor, bool named, bool exact);

// "круг", "круга" or "кругов", as the Russian number before it asks.
std::string LapsWord(int count);
// "" for the leader and for a competitor without a lap, "+2 круга", or "+00:00:03:25".
std::string FormatGap(const Standings::Competitor& competitor);

// Whether a cell of the exact columns carries the mark of a lap timed by time texts.
bool AnyExactLapMarked(const Standings& standings);

// The header line and one line per competitor, cells separated by TAB, each line ending in "\n"; with
// `exact` the exact columns after the others and, when a cell carries the mark, the legend as a last
// line.
std::string FormatStandingsTsv(const Standings& standings);
std::string FormatStandingsTsv(const Standings& standings, bool exact);
// FormatStandingsTsv with the name column.
std::string FormatNamedStandingsTsv(const Standings& standings, bool exact = false);

}  // namespace korvane
