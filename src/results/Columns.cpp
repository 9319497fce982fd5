/*
 * Builds the standings as rows of text from one static table of column descriptions, each holding
 * its titles, its display settings and a function that turns a competitor into a cell. Callers
 * first get a choice, a list of pointers into that table filtered for the tables or ordered for
 * the live page, then pass the same choice for the header and for each row so that titles and
 * cells line up. The tab-separated export follows that path and adds a legend when an exact time
 * needs one. Nothing here computes places or times; the cells only format what the competitor
 * already holds.
 */
#include "results/Columns.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace korvane {

namespace {

std::string Time(const std::optional<Hundredths>& time) {
    return time ? FormatPassTime(*time) : std::string();
}

// `measured` matters only when there is a time; without one the cell is empty and carries no mark.
std::string ExactTime(const std::optional<Microseconds>& time, bool measured) {
    return time ? FormatExactLap(*time, measured) : std::string();
}

// A place of 0 or less gives an empty cell, not "0".
std::string PlaceCell(const Standings::Competitor& c) {
    return c.place > 0 ? std::to_string(c.place) : std::string();
}

std::string NumberCell(const Standings::Competitor& c) {
    return c.number;
}

std::string NameCell(const Standings::Competitor& c) {
    return c.name;
}

std::string LapsCell(const Standings::Competitor& c) {
    return std::to_string(c.LapCount());
}

std::string LastLapCell(const Standings::Competitor& c) {
    return Time(c.lastLap);
}

std::string BestLapCell(const Standings::Competitor& c) {
    return Time(c.bestLap);
}

std::string AverageLapCell(const Standings::Competitor& c) {
    return Time(c.averageLap);
}

std::string BestExactCell(const Standings::Competitor& c) {
    return ExactTime(c.bestLapExact, c.bestLapExactMeasured);
}

std::string AverageExactCell(const Standings::Competitor& c) {
    return ExactTime(c.averageLapExact, c.averageLapExactMeasured);
}

// The switch has no default, so a group added to the enum without a case here falls through to the
// final return and is shown in every table.
bool Chosen(ColumnGroup group, bool named, bool exact) {
    switch (group) {
        case ColumnGroup::kNamed:
            return named;
        case ColumnGroup::kExact:
            return exact;
        case ColumnGroup::kAlways:
            break;
    }
    return true;
}

}  // namespace

// The table is built on the first call and lives until the program ends, which is what lets a
// choice hold bare pointers to its elements. Row order is table order, so a column inserted in the
// middle moves those after it. A row that leaves out `.kind` or `.live` gets plain text and the
// further part of the live page.
const std::vector<StandingsColumn>& AllStandingsColumns() {
    using enum CellKind;
    using enum ColumnGroup;
    using enum LivePlace;
    // The live page puts what a phone's first screen holds first: the gap before the best lap, and the
    // average, which the other tables give, not at all.
    static const std::vector<StandingsColumn> columns = {
        {.key = "place",
         .title = "Место",
         .group = kAlways,
         .cell = PlaceCell,
         .kind = kPlace,
         .identifies = true,
         .live = kFirstScreen,
         .heading = "М",
         .expansion = "Место",
         .pageClass = "place"},
        {.key = "number",
         .title = "Участник №",
         .group = kAlways,
         .cell = NumberCell,
         .leftAligned = true,
         .identifies = true,
         .live = kFirstScreen,
         .heading = "№",
         .pageClass = "number"},
        {.key = "name",
         .title = "Имя",
         .group = kNamed,
         .cell = NameCell,
         .leftAligned = true,
         .identifies = true,
         .live = kFirstScreen,
         .pageClass = "name"},
        {.key = "laps",
         .title = "Кругов",
         .group = kAlways,
         .cell = LapsCell,
         .kind = kCount,
         .live = kFirstScreen,
         .heading = "Круги",
         .pageClass = "laps"},
        {.key = "last",
         .title = "Последний круг",
         .group = kAlways,
         .cell = LastLapCell,
         .kind = kLapTime,
         .live = kFirstScreen,
         .heading = "Посл.",
         .expansion = "Последний круг",
         .pageClass = "last"},
        {.key = "best",
         .title = "Лучший круг",
         .group = kAlways,
         .cell = BestLapCell,
         .kind = kLapTime,
         .heading = "Лучший",
         .pageClass = "bestlap"},
        {.key = "average",
         .title = "Средний круг",
         .group = kAlways,
         .cell = AverageLapCell,
         .kind = kLapTime,
         .live = kNone},
        {.key = "gap",
         .title = "Отставание",
         .group = kAlways,
         .cell = FormatGap,
         .kind = kGap,
         .live = kFirstScreen,
         .heading = "Отст.",
         .expansion = "Отставание от лидера",
         .pageClass = "gap"},
        {.key = "bestExact",
         .title = "Лучший круг, точно",
         .group = kExact,
         .cell = BestExactCell,
         .heading = "Лучший, точно",
         .pageClass = "exact"},
        {.key = "averageExact",
         .title = "Средний круг, точно",
         .group = kExact,
         .cell = AverageExactCell,
         .heading = "Средний, точно",
         .pageClass = "exact"},
    };
    return columns;
}

ColumnChoice StandingsColumns(bool named, bool exact) {
    ColumnChoice chosen;
    for (const StandingsColumn& column : AllStandingsColumns())
        if (Chosen(column.group, named, exact)) chosen.push_back(&column);
    return chosen;
}

// One pass over the table per live place, so first-screen columns come first and each group keeps
// table order: place, number, name, laps, last, gap, then best, bestExact, averageExact. The
// average matches neither pass and drops out. The groups are not consulted, so the name and the
// exact columns are in the list whatever the ride holds.
ColumnChoice LiveColumns() {
    ColumnChoice chosen;
    for (const LivePlace place : {LivePlace::kFirstScreen, LivePlace::kFurther})
        for (const StandingsColumn& column : AllStandingsColumns())
            if (column.live == place) chosen.push_back(&column);
    return chosen;
}

// The index counts within the choice, not the whole table: "laps" is at 2 in the plain tables and
// at 3 once the name column is in. The key is compared by its characters, not by its address.
int ColumnIndex(const ColumnChoice& columns, std::string_view key) {
    const auto at = std::find_if(columns.begin(), columns.end(),
                                 [key](const StandingsColumn* column) { return column->key == key; });
    return at == columns.end() ? -1 : static_cast<int>(at - columns.begin());
}

std::vector<std::string> StandingsHeaderRow(const ColumnChoice& columns) {
    std::vector<std::string> titles;
    titles.reserve(columns.size());
    for (const StandingsColumn* column : columns) titles.emplace_back(column->title);
    return titles;
}

std::vector<std::string> StandingsRow(const Standings::Competitor& c, const ColumnChoice& columns) {
    std::vector<std::string> cells;
    cells.reserve(columns.size());
    for (const StandingsColumn* column : columns) cells.push_back(column->cell(c));
    return cells;
}

std::vector<std::string> StandingsHeaderRow(bool named, bool exact) {
    return StandingsHeaderRow(StandingsColumns(named, exact));
}

// This builds the choice anew for each call; a loop over many competitors does better to make the
// choice once and use the other overload, as the TSV does.
std::vector<std::string> StandingsRow(const Standings::Competitor& c, bool named, bool exact) {
    return StandingsRow(c, StandingsColumns(named, exact));
}

std::string LapsWord(int count) {
    const int tens = count % 100;
    const int ones = count % 10;
    // The teens are tested first because their last digit would mislead: 12 and 112 take "кругов",
    // while 22 takes "круга" and 21 takes "круг".
    if (tens >= 11 && tens <= 14) return "кругов";
    if (ones == 1) return "круг";
    if (ones >= 2 && ones <= 4) return "круга";
    return "кругов";
}

std::string FormatGap(const Standings::Competitor& c) {
    std::string gap;
    // Covers both the leader (1) and a rider without a place (0).
    if (c.place <= 1) return gap;
    // Whole laps win over time: a rider two laps down reads "+2 круга" even if a time behind is
    // also set. With neither, the gap stays empty.
    if (c.lapsBehind > 0) {
        gap.append("+").append(std::to_string(c.lapsBehind)).append(" ").append(LapsWord(c.lapsBehind));
    } else if (c.timeBehind) {
        gap.append("+").append(FormatPassTime(*c.timeBehind));
    }
    return gap;
}

// A missing exact time does not count as marked; only a time that is present but not measured
// does.
bool AnyExactLapMarked(const Standings& s) {
    return std::any_of(s.competitors.begin(), s.competitors.end(), [](const Standings::Competitor& c) {
        return (c.bestLapExact && !c.bestLapExactMeasured) ||
               (c.averageLapExact && !c.averageLapExactMeasured);
    });
}

namespace {

std::string StandingsTsv(const Standings& s, bool named, bool exact) {
    const ColumnChoice columns = StandingsColumns(named, exact);
    std::string out;
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out += '\t';
            // A number typed with a TAB or a line break in it must not split its line.
            for (char ch : cells[i]) out += ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch;
        }
        out += '\n';
    };
    line(StandingsHeaderRow(columns));
    for (const Standings::Competitor& c : s.competitors) line(StandingsRow(c, columns));
    // The legend is appended directly, past the cell cleaning in `line`, and only when the exact
    // columns are shown, since otherwise no mark appears for it to explain.
    if (exact && AnyExactLapMarked(s)) out += ExactLapLegend() + "\n";
    return out;
}

}  // namespace

std::string FormatStandingsTsv(const Standings& s) {
    return StandingsTsv(s, false, false);
}

std::string FormatStandingsTsv(const Standings& s, bool exact) {
    return StandingsTsv(s, false, exact);
}

std::string FormatNamedStandingsTsv(const Standings& s, bool exact) {
    return StandingsTsv(s, true, exact);
}

}  // namespace korvane
