/*
 * Checks how a lap table turns into ranked standings, and how pass-time, lap-count and exact-time
 * texts are read and written. A case usually starts as literal rows put into a lap table, either
 * directly or through a pass log that is rebuilt into one; ComputeStandings reads that table, and
 * the results are compared as text lines so that a whole row is checked at once. Stamped times
 * come from the cell texts in hundredths, while exact times come from sample onsets kept with the
 * pass-log rows and fall back to the texts, marked with "*". The parameterised suites take their
 * test names from the name field of each case.
 */
#include "results/Columns.h"
#include "results/Standings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "race/RideSamples.h"
#include "results/LapTable.h"
#include "results/LiveLapTable.h"
#include "support/RideCells.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A lap table as the builder leaves it: the header, then a row per competitor (number, then pass
// times). The counts are those of the rows unless a case narrows them.
struct TableOf {
    // The cells are written before the counts are set, so some of them lie outside the grid's
    // current shape; the grid has to keep them for this to work. A case that narrows the counts
    // leaves real data stored just outside the visible part.
    explicit TableOf(const Rows& rows, int colCount = 0, int rowCount = 0) {
        // Rows may differ in length. The widest one fixes the column count, and the missing cells
        // of a shorter row stay unset and must read as no pass. Starting at 1 keeps the number
        // column even for an empty list.
        int widest = 1;
        for (const auto& row : rows) widest = std::max(widest, static_cast<int>(row.size()));
        grid.SetCell(0, 0, "Участник №");
        for (int col = 1; col < widest; ++col) grid.SetCell(col, 0, "Круг " + std::to_string(col));
        // Row 0 is the header, so competitor r goes into row r + 1, and the k-th pass goes into
        // column k because column 0 holds the number.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t col = 0; col < rows[r].size(); ++col) {
                grid.SetCell(static_cast<int>(col), static_cast<int>(r) + 1, rows[r][col]);
            }
        }
        // Zero means "not narrowed". With colCount 2 and rowCount 3 only the number, the first lap
        // and the first two competitors remain visible.
        grid.SetColCount(colCount > 0 ? colCount : widest);
        grid.SetRowCount(rowCount > 0 ? rowCount : static_cast<int>(rows.size()) + 1);
    }
    korvane::LapTable grid{1, 2};
};

// A final newline adds no empty line, so the callers can compare exact line counts. Trailing tabs
// stay in the line, which keeps blank last cells, such as the leader's gap, visible in the
// comparison.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The record names its holder by an index into competitors, which is in ranking order and not in
// lap-table order. The empty result stands for a race in which no lap has a duration and has to be
// handled before the dereference.
std::string BestOf(const Standings& s) {
    if (!s.best) return "";
    return s.competitors[s.best->competitor].number + " lap " + std::to_string(s.best->lap) + " " +
           FormatPassTime(s.best->duration);
}

struct StandingsCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    Rows rows;
    // One TAB-separated line per competitor: place, number, laps, last, best, average, gap.
    std::vector<std::string> expected;
    std::string best;  // "<number> lap <lap> <duration>", or "" when no lap has a duration
    // Counts to force on the grid; 0 takes them from the rows. They include the number column and
    // the header row.
    int colCount = 0;
    int rowCount = 0;
};

class StandingsOfLapTable : public ::testing::TestWithParam<StandingsCase> {};

TEST_P(StandingsOfLapTable, RanksAndTimesEveryCompetitor) {
    const StandingsCase& c = GetParam();
    const TableOf table{c.rows, c.colCount, c.rowCount};
    const Standings s = ComputeStandings(table.grid);

    std::vector<std::string> lines = Lines(FormatStandingsTsv(s));
    // Fatal, because front() and erase() below need at least one line.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "Место\tУчастник №\tКругов\tПоследний круг\tЛучший круг\tСредний круг\tОтставание");
    // Drops the header just checked, so an expected list holds competitors only and is empty for a
    // cleared table.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.expected);
    // The record is checked apart from the ranking, since its holder need not lead. In
    // EqualBestLapBelongsToWhoeverRanItFirst both have a 1:00.00 lap, and 2's ended at 1:00.00
    // while the leader's ended at 2:10.00.
    EXPECT_EQ(BestOf(s), c.best);
}

// A lap runs from the previous valid pass, whatever column that stood in: passes at 1:00.00 and
// 2:30.00 with "abc" between them give laps of 1:00.00 and 1:30.00. A lap that does not end later
// than it began counts towards the number of laps but has no duration, and the average leaves it
// out: passes at 2:00, 1:00, 3:30 and 3:30 are four laps, timed 2:00 and 2:30, with a mean of
// 2:15. The last-lap cell is then blank and does not show an older lap.
INSTANTIATE_TEST_SUITE_P(
    Standings, StandingsOfLapTable,
    ::testing::Values(
        StandingsCase{
            "WorkedExample",
            {{"12", "00:01:05:32", "00:02:11:03", "00:03:15:90"}, {"7", "00:01:09:84", "00:02:20:47", ""}},
            {"1\t12\t3\t00:01:04:87\t00:01:04:87\t00:01:05:30\t",
             // 140.47 s over two laps is 70.235 s: the half hundredth goes up.
             "2\t7\t2\t00:01:10:63\t00:01:09:84\t00:01:10:24\t+1 круг"},
            "12 lap 3 00:01:04:87"},
        StandingsCase{"EqualLapsEarlierLastPassLeads",
                      {{"5", "00:01:00:00", "00:02:10:00"}, {"3", "00:01:02:00", "00:02:06:75"}},
                      {"1\t3\t2\t00:01:04:75\t00:01:02:00\t00:01:03:38\t",
                       "2\t5\t2\t00:01:10:00\t00:01:00:00\t00:01:05:00\t+00:00:03:25"},
                      "5 lap 1 00:01:00:00"},
        StandingsCase{"DeadHeatKeepsTableOrder",
                      {{"8", "00:00:50:00"}, {"4", "00:00:50:00"}},
                      {"1\t8\t1\t00:00:50:00\t00:00:50:00\t00:00:50:00\t",
                       "2\t4\t1\t00:00:50:00\t00:00:50:00\t00:00:50:00\t+00:00:00:00"},
                      "8 lap 1 00:00:50:00"},
        StandingsCase{"EqualBestLapBelongsToWhoeverRanItFirst",
                      {{"1", "00:01:10:00", "00:02:10:00"}, {"2", "00:01:00:00"}},
                      {"1\t1\t2\t00:01:00:00\t00:01:00:00\t00:01:05:00\t",
                       "2\t2\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t+1 круг"},
                      "2 lap 1 00:01:00:00"},
        StandingsCase{"SingleCompetitorWithOneLap",
                      {{"9", "00:00:45:10"}},
                      {"1\t9\t1\t00:00:45:10\t00:00:45:10\t00:00:45:10\t"},
                      "9 lap 1 00:00:45:10"},
        StandingsCase{
            "PluralOfLapsBehind",
            {{"1", "00:01:00:00", "00:02:00:00", "00:03:00:00", "00:04:00:00", "00:05:00:00", "00:06:00:00"},
             {"2", "00:01:10:00"},
             {"3", "00:01:20:00", "00:02:40:00", "00:04:00:00", "00:05:20:00"},
             {"4", "00:01:05:00", "00:02:10:00", "00:03:15:00", "00:04:20:00", "00:05:25:00"}},
            {"1\t1\t6\t00:01:00:00\t00:01:00:00\t00:01:00:00\t",
             "2\t4\t5\t00:01:05:00\t00:01:05:00\t00:01:05:00\t+1 круг",
             "3\t3\t4\t00:01:20:00\t00:01:20:00\t00:01:20:00\t+2 круга",
             "4\t2\t1\t00:01:10:00\t00:01:10:00\t00:01:10:00\t+5 кругов"},
            "1 lap 1 00:01:00:00"},
        StandingsCase{"EmptyCellsAndGarbageAreNoPasses",
                      {{"4", "00:01:00:00", "abc", "00:02:30:00", ""},
                       {"", "00:00:10:00", "00:00:20:00"},
                       {"8", "00:1:00:00", " 00:01:00:00", "00:01:00:0", "00:01:00:00:00"},
                       {"6", "", "00:01:20:00", "00:02:20:00:"}},
                      {"1\t4\t2\t00:01:30:00\t00:01:00:00\t00:01:15:00\t",
                       "2\t6\t1\t00:01:20:00\t00:01:20:00\t00:01:20:00\t+1 круг", "\t8\t0\t\t\t\t"},
                      "4 lap 1 00:01:00:00"},
        StandingsCase{"RefreshWithTypedAheadEmptyLaps",
                      {{"12", "00:01:05:32", "00:02:11:03", "00:03:15:90", "", ""},
                       {"7", "00:01:09:84", "00:02:20:47", ""},
                       {"9", ""}},
                      {"1\t12\t3\t00:01:04:87\t00:01:04:87\t00:01:05:30\t",
                       "2\t7\t2\t00:01:10:63\t00:01:09:84\t00:01:10:24\t+1 круг", "\t9\t0\t\t\t\t"},
                      "12 lap 3 00:01:04:87"},
        StandingsCase{"HoursPastNinetyNine",
                      {{"1", "99:00:00:00", "100:30:00:25"},
                       {"2", "100:00:00:00"},
                       {"3", "99:30:00:00", "101:00:00:00"}},
                      {"1\t1\t2\t01:30:00:25\t01:30:00:25\t50:15:00:13\t",
                       "2\t3\t2\t01:30:00:00\t01:30:00:00\t50:30:00:00\t+00:29:59:75",
                       "3\t2\t1\t100:00:00:00\t100:00:00:00\t100:00:00:00\t+1 круг"},
                      "3 lap 2 01:30:00:00"},
        StandingsCase{"PassNotLaterThanThePreviousHasNoDuration",
                      {{"4", "00:02:00:00", "00:01:00:00", "00:03:30:00", "00:03:30:00"}},
                      // Lap 3 is measured from the pass before it, even though that one ran backwards.
                      {"1\t4\t4\t\t00:02:00:00\t00:02:15:00\t"},
                      "4 lap 1 00:02:00:00"},
        StandingsCase{
            "PassAtTheStartGivesALapButNoDuration", {{"3", "00:00:00:00"}}, {"1\t3\t1\t\t\t\t"}, ""},
        StandingsCase{"ClearedTableHasNoCompetitor", {{""}}, {}, ""},
        StandingsCase{"NumbersCompareExactly",
                      {{"7", "00:01:00:00"}, {"7 ", "00:00:59:00"}},
                      {"1\t7 \t1\t00:00:59:00\t00:00:59:00\t00:00:59:00\t",
                       "2\t7\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t+00:00:01:00"},
                      "7  lap 1 00:00:59:00"},
        StandingsCase{
            "CellsBeyondTheCountsAreHidden",
            {{"5", "00:01:00:00", "00:01:30:00"}, {"6", "00:00:40:00", "00:01:20:00"}, {"7", "00:00:10:00"}},
            {"1\t6\t1\t00:00:40:00\t00:00:40:00\t00:00:40:00\t",
             "2\t5\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t+00:00:20:00"},
            "6 lap 1 00:00:40:00",
            2,
            3}),
    [](const auto& info) { return std::string(info.param.name); });

// The number is free text typed by the operator, so it can hold the very characters that separate
// cells and lines in the output. Each of them becomes one blank.
TEST(Standings, TabsAndLineBreaksInANumberDoNotSplitItsLine) {
    // A lone CR ends a line for many readers of the file, so it must not stay either.
    const TableOf table{Rows{{"1\t2\n3\r4", "00:01:00:00"}}};
    const std::string text = FormatStandingsTsv(ComputeStandings(table.grid));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const std::vector<std::string> lines = Lines(text);
    // Two lines are the header and one competitor; a surviving line feed would give more.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "1\t1 2 3 4\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t");
}

// The passes alternate between the largest readable time and 0.01 s, so every second lap runs
// backwards and 30 of the 60 have a duration. Those 30 add up to about 1.08e19 hundredths, more
// than a signed 64-bit sum can hold, so the average fails here if the laps are simply added in
// that type.
TEST(Standings, HugeTimesTypedOutOfOrderStayInRange) {
    std::vector<std::string> row{"1"};
    for (int k = 0; k < 30; ++k) {
        row.push_back("999999999999:59:59:99");
        row.push_back("00:00:00:01");
    }
    const TableOf table{Rows{row}};
    const Standings s = ComputeStandings(table.grid);
    const std::vector<std::string> lines = Lines(FormatStandingsTsv(s));
    ASSERT_EQ(lines.size(), 2u);
    // Lap 60 runs backwards, so the last-lap cell is blank. Lap 1 ends in :99 and the other 29
    // timed laps in :98; their mean is only a thirtieth of a hundredth above :98 and rounds down
    // to it.
    EXPECT_EQ(lines[1], "1\t1\t60\t\t999999999999:59:59:98\t999999999999:59:59:98\t");
    EXPECT_EQ(BestOf(s), "1 lap 3 999999999999:59:59:98");
}

// The lap number is the pass's column and not its position in the list. The unreadable "x" in
// column 2 leaves no entry, so the numbers run 1, 3, 4.
TEST(Standings, ChartDataKeepsEveryPassWithItsColumn) {
    const TableOf table{Rows{{"4", "00:01:00:00", "x", "00:02:30:00", "00:02:00:00"}}};
    const Standings s = ComputeStandings(table.grid);
    ASSERT_EQ(s.competitors.size(), 1u);
    const auto& laps = s.competitors[0].laps;
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_EQ(laps[0].lap, 1);
    EXPECT_EQ(laps[0].duration, 6000);
    EXPECT_EQ(laps[1].lap, 3);
    EXPECT_EQ(laps[1].duration, 9000);
    EXPECT_EQ(laps[2].lap, 4);
    // This pass at 2:00.00 comes after one at 2:30.00. It stays in the list without a duration, so
    // a user of the list has to test the optional.
    EXPECT_EQ(laps[2].duration, std::nullopt);
}

struct ParseCase {
    const char* name;
    const char* text;
    // In hundredths of a second; nullopt means the text must be refused.
    std::optional<Hundredths> value;
};

class PassTimeText : public ::testing::TestWithParam<ParseCase> {};

// The form is strict: two digits for minutes, seconds and hundredths, two to twelve for hours, and
// nothing before or after. Seconds above 59 are still read, so "00:01:61:00" is 60 s + 61 s =
// 12100 hundredths.
TEST_P(PassTimeText, IsReadOnlyInThePassTimeForm) {
    EXPECT_EQ(ParsePassTime(GetParam().text), GetParam().value) << GetParam().text;
}

// The twelve-digit limit keeps the result within 64 bits: 999999999999 hours and 59:59:99 make
// 359999999999999999 hundredths. A thirteenth digit is refused, not cut off.
INSTANTIATE_TEST_SUITE_P(
    Standings, PassTimeText,
    ::testing::Values(ParseCase{"Zero", "00:00:00:00", 0}, ParseCase{"WorkedExample", "00:01:05:32", 6532},
                      ParseCase{"OneHour", "01:00:00:00", 360000},
                      ParseCase{"HundredHours", "100:00:00:00", 36000000},
                      ParseCase{"TwelveDigitHours", "999999999999:59:59:99", 359999999999999999},
                      ParseCase{"SecondsTheClockCarriesPastFiftyNine", "00:01:61:00", 12100},
                      ParseCase{"Empty", "", std::nullopt},
                      ParseCase{"OneDigitHour", "0:01:05:32", std::nullopt},
                      ParseCase{"OneDigitMinute", "00:1:05:32", std::nullopt},
                      ParseCase{"OneDigitHundredths", "00:01:05:3", std::nullopt},
                      ParseCase{"ThreeDigitHundredths", "00:01:05:321", std::nullopt},
                      ParseCase{"NoHundredths", "00:01:05", std::nullopt},
                      ParseCase{"FiveFields", "00:01:05:32:00", std::nullopt},
                      ParseCase{"TrailingColon", "00:01:05:32:", std::nullopt},
                      ParseCase{"LeadingBlank", " 00:01:05:32", std::nullopt},
                      ParseCase{"TrailingBlank", "00:01:05:32 ", std::nullopt},
                      ParseCase{"Sign", "+0:01:05:32", std::nullopt},
                      ParseCase{"NegativeClockNumber", "00:0-1:05:32", std::nullopt},
                      ParseCase{"DecimalPoint", "00:01:05.32", std::nullopt},
                      ParseCase{"Letters", "aa:bb:cc:dd", std::nullopt},
                      ParseCase{"ThirteenDigitHours", "1000000000000:00:00:00", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    Hundredths value;
    const char* text;
};

class PassTimeForm : public ::testing::TestWithParam<FormatCase> {};

// Hours are padded to two digits but not limited to them, so 9 hours give "09" and 100 hours give
// "100". That is the form ParsePassTime reads back.
TEST_P(PassTimeForm, WritesClockNumbers) {
    EXPECT_EQ(FormatPassTime(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Standings, PassTimeForm,
                         ::testing::Values(FormatCase{"Zero", 0, "00:00:00:00"},
                                           FormatCase{"OneHundredth", 1, "00:00:00:01"},
                                           FormatCase{"WorkedExample", 6487, "00:01:04:87"},
                                           FormatCase{"LastHundredthOfAnHour", 359999, "00:59:59:99"},
                                           FormatCase{"NineHours", 9 * 360000, "09:00:00:00"},
                                           FormatCase{"TenHours", 10 * 360000, "10:00:00:00"},
                                           FormatCase{"HundredHours", 100 * 360000 + 25, "100:00:00:25"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PluralCase {
    const char* name;
    int count;
    const char* word;
};

class LapsPlural : public ::testing::TestWithParam<PluralCase> {};

// The last digit chooses the word: 1 takes "круг", 2 to 4 take "круга", the rest "кругов". The
// last two digits 11 to 14 override this, which is why 21 and 101 take "круг" but 11 and 111 take
// "кругов".
TEST_P(LapsPlural, FollowsTheRussianNumber) {
    EXPECT_EQ(LapsWord(GetParam().count), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Standings, LapsPlural,
    ::testing::Values(PluralCase{"One", 1, "круг"}, PluralCase{"Two", 2, "круга"},
                      PluralCase{"Four", 4, "круга"}, PluralCase{"Five", 5, "кругов"},
                      PluralCase{"Ten", 10, "кругов"}, PluralCase{"Eleven", 11, "кругов"},
                      PluralCase{"Twelve", 12, "кругов"}, PluralCase{"Fourteen", 14, "кругов"},
                      PluralCase{"TwentyOne", 21, "круг"}, PluralCase{"TwentyTwo", 22, "круга"},
                      PluralCase{"TwentyFive", 25, "кругов"}, PluralCase{"HundredOne", 101, "круг"},
                      PluralCase{"HundredEleven", 111, "кругов"}, PluralCase{"HundredTwelve", 112, "кругов"},
                      PluralCase{"HundredTwentyThree", 123, "круга"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Exact times ----

// A pass-log row: number, time text, the onset its row keeps, struck.
struct Logged {
    std::string number;
    std::string time;
    // Samples from the start of the ride; nullopt for a pass with no onset, such as one stamped by
    // hand.
    std::optional<std::int64_t> onset;
    bool struck = false;
};

// The onset of a pass heard at `seconds` after the start, to the nearest sample.
std::int64_t At(double seconds) {
    // The sample counts in the ExactMean cases imply 22050 samples a second. At(0.739) is then
    // 16294.95, rounded to 16295, which is 0.739002 s; the rounding is too small to change the
    // milliseconds the cases expect.
    return std::llround(seconds * kRideSampleRate);
}

// The pass log, and the lap table built from it as Refresh builds it.
struct LoggedRide {
    // Rows of the log start at 1, below the header. The lap table is built last, since the rebuild
    // depends on the row count and on the struck marks, and a struck pass must not reach the lap
    // table.
    explicit LoggedRide(const std::vector<Logged>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            log.SetCell(0, row, rows[i].number);
            log.SetCell(1, row, rows[i].time);
            log.SetRowValue(row, rows[i].onset);
            log.SetRowStruck(row, rows[i].struck);
        }
        log.SetRowCount(static_cast<int>(rows.size()) + 1);
        RebuildLapTable(log, lapTable);
    }
    test::RideCells log{2, 1};
    korvane::LapTable lapTable{1, 2};
};

// "<number>: <each lap's exact duration> | <best> | <average>".
std::string ExactLine(const Standings::Competitor& c) {
    // Laps without an exact duration are left out, so the list can be shorter than the number of
    // laps and a position in it is not a lap number.
    std::string line = c.number + ":";
    for (const Standings::Lap& lap : c.laps)
        if (lap.exactDuration) line += " " + FormatExactLap(*lap.exactDuration, lap.exactMeasured);
    // The same choice must serve both the row and the index lookups, because a cell's position
    // depends on which columns were chosen.
    const ColumnChoice columns = StandingsColumns(false, true);
    const std::vector<std::string> cells = StandingsRow(c, columns);
    return line + " | " + cells[static_cast<std::size_t>(ColumnIndex(columns, "bestExact"))] + " | " +
           cells[static_cast<std::size_t>(ColumnIndex(columns, "averageExact"))];
}

struct ExactCase {
    const char* name;
    std::vector<Logged> log;
    // Lap-table cells the operator wrote over: column, row, text.
    std::vector<std::tuple<int, int, std::string>> lapTableEdits;
    std::vector<std::string> expected;
    std::string bestExact;  // "<number> lap <lap> <duration>"
};

class ExactStandings : public ::testing::TestWithParam<ExactCase> {};

// A lap is measured by sound only if the passes at both its ends have onsets in rising order; lap
// 1 needs just its own, counted from the start. Otherwise the texts time it and it is marked: with
// the middle pass stamped by hand, 3.00 - 0.79 gives 2.210* and 5.18 - 3.00 gives 2.180*. One
// marked lap marks the average too, while the best carries the mark of the lap it comes from.
TEST_P(ExactStandings, MeasureEveryLapBetweenItsPassesOnsets) {
    const ExactCase& c = GetParam();
    LoggedRide ride(c.log);
    // The cell's new text finds no log row of that number and time, so the pass loses its onset
    // and the laps on both sides of it turn to the texts.
    for (const auto& [col, row, text] : c.lapTableEdits) ride.lapTable.SetCell(col, row, text);
    const Standings s = ComputeStandings(ride.lapTable, ride.log);
    std::vector<std::string> lines;
    for (const Standings::Competitor& competitor : s.competitors) lines.push_back(ExactLine(competitor));
    EXPECT_EQ(lines, c.expected);
    // Fatal, because the next check dereferences the record.
    ASSERT_TRUE(s.bestExact);
    EXPECT_EQ(s.competitors[s.bestExact->competitor].number + " lap " + std::to_string(s.bestExact->lap) +
                  " " + FormatExactLap(s.bestExact->duration, s.bestExact->measured),
              c.bestExact);
    // Nothing of the stamped standings changes.
    EXPECT_EQ(FormatStandingsTsv(s), FormatStandingsTsv(ComputeStandings(ride.lapTable)));
}

// An exact duration needs a stamped one. In TwoRowsOfOneTime the second lap has equal texts at
// both ends and shows nothing, though its onsets differ by 0.041 s; the third lap still starts
// from the second row's onset, 1.985 - 1.001 = 0.984.
INSTANTIATE_TEST_SUITE_P(
    Standings, ExactStandings,
    ::testing::Values(
        ExactCase{"EveryPassHeard",
                  {{"5", "00:00:00:79", At(0.739)},
                   {"9", "00:00:01:88", At(1.802)},
                   {"5", "00:00:03:00", At(2.950)},
                   {"9", "00:00:04:09", At(4.012)},
                   {"5", "00:00:05:18", At(5.101)}},
                  {},
                  {"5: 0:00.739 0:02.211 0:02.151 | 0:00.739 | 0:01.700",
                   "9: 0:01.802 0:02.210 | 0:01.802 | 0:02.006"},
                  "5 lap 1 0:00.739"},
        // The pass stamped by hand ends one lap and begins the next: both are timed by the texts.
        ExactCase{"PassStampedByHand",
                  {{"5", "00:00:00:79", At(0.739)},
                   {"5", "00:00:03:00", std::nullopt},
                   {"5", "00:00:05:18", At(5.101)}},
                  {},
                  {"5: 0:00.739 0:02.210* 0:02.180* | 0:00.739 | 0:01.710*"},
                  "5 lap 1 0:00.739"},
        // A struck row of the same time counts nowhere, nor does its onset.
        ExactCase{"StruckRowOfTheSameTime",
                  {{"5", "00:00:00:79", At(0.739)},
                   {"5", "00:00:03:00", At(2.900), true},
                   {"5", "00:00:03:00", At(2.950)}},
                  {},
                  {"5: 0:00.739 0:02.211 | 0:00.739 | 0:01.475"},
                  "5 lap 1 0:00.739"},
        // Two rows of one time: the k-th lap of that time is the k-th row of it.
        ExactCase{"TwoRowsOfOneTime",
                  {{"5", "00:00:01:00", At(0.960)},
                   {"5", "00:00:01:00", At(1.001)},
                   {"5", "00:00:02:00", At(1.985)}},
                  {},
                  {"5: 0:00.960 0:00.984 | 0:00.960 | 0:00.972"},
                  "5 lap 1 0:00.960"},
        // A time the operator wrote into the lap table is no pass the sound heard.
        ExactCase{"WrittenInTheLapTable",
                  {{"5", "00:00:00:79", At(0.739)},
                   {"5", "00:00:03:00", At(2.950)},
                   {"5", "00:00:05:18", At(5.101)}},
                  {{2, 1, "00:00:03:10"}},
                  {"5: 0:00.739 0:02.310* 0:02.080* | 0:00.739 | 0:01.710*"},
                  "5 lap 1 0:00.739"},
        // Onsets in another order than the times measure nothing.
        ExactCase{"OnsetsAgainstTheTimes",
                  {{"5", "00:00:00:79", At(3.000)}, {"5", "00:00:03:00", At(0.739)}},
                  {},
                  {"5: 0:03.000 0:02.210* | 0:02.210* | 0:02.605*"},
                  "5 lap 2 0:02.210*"},
        // Two laps of one exact time, the earlier timed by its time texts: the rider's best and the race's
        // are the earlier lap, marked.
        ExactCase{"EqualLapsTheEarlierHolds",
                  {{"5", "00:00:01:50", At(1.5)},
                   {"5", "00:00:02:50", std::nullopt},
                   {"5", "00:00:04:50", At(4.5)},
                   {"5", "00:00:05:50", At(5.5)}},
                  {},
                  {"5: 0:01.500 0:01.000* 0:02.000* 0:01.000 | 0:01.000* | 0:01.375*"},
                  "5 lap 2 0:01.000*"},
        // The exact best lap need not be the stamped one: 9's second lap is stamped 2.21, heard 2.100.
        ExactCase{"FastestHeardIsAnotherLap",
                  {{"5", "00:00:02:15", At(2.120)},
                   {"9", "00:00:02:20", At(2.150)},
                   {"9", "00:00:04:41", At(4.250)}},
                  {},
                  {"9: 0:02.150 0:02.100 | 0:02.100 | 0:02.125", "5: 0:02.120 | 0:02.120 | 0:02.120"},
                  "9 lap 2 0:02.100"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The exact records ----

// The race's best lap by the stamped times and by the exact ones, as "<number> lap <lap> <duration>".
std::string BestExactOf(const Standings& s) {
    if (!s.bestExact) return "";
    return s.competitors[s.bestExact->competitor].number + " lap " + std::to_string(s.bestExact->lap) + " " +
           FormatExactLap(s.bestExact->duration, s.bestExact->measured);
}

// One ride with both of its records, since the stamped and the exact best lap can belong to
// different riders.
struct ExactRecordCase {
    const char* name;
    std::vector<Logged> log;
    std::string best;       // by the stamped times
    std::string bestExact;  // by the sound
};

class ExactRecord : public ::testing::TestWithParam<ExactRecordCase> {};

// Two laps of the same exact time: the one that ended first holds the record, whoever stands higher in
// the standings and whichever the stamped times prefer, as for the stamped record.
TEST_P(ExactRecord, OnAnEqualTimeIsHeldByTheLapThatEndedFirst) {
    const ExactRecordCase& c = GetParam();
    LoggedRide ride(c.log);
    const Standings s = ComputeStandings(ride.lapTable, ride.log);
    EXPECT_EQ(BestOf(s), c.best);
    // The exact text carries "*" when the texts timed the winning lap, so this also checks how the
    // record was measured.
    EXPECT_EQ(BestExactOf(s), c.bestExact);
}

INSTANTIATE_TEST_SUITE_P(
    Standings, ExactRecord,
    ::testing::Values(
        // 5 leads and its second lap is the stamped best (1.51 against 9's 1.52); heard, both laps take
        // 1.500 and 9's ended first.
        ExactRecordCase{"HeldByTheRiderBelowWhoEndedFirst",
                        {{"9", "00:00:01:52", At(1.5)},
                         {"5", "00:00:03:00", At(3.0)},
                         {"9", "00:00:04:40", At(4.4)},
                         {"5", "00:00:04:51", At(4.5)},
                         {"5", "00:00:07:00", At(7.0)}},
                        "5 lap 2 00:00:01:51",
                        "9 lap 1 0:01.500"},
        // The leader's lap ended first: a later lap of the same time by the rider below does not take it.
        ExactRecordCase{"HeldByTheLeaderWhoEndedFirst",
                        {{"5", "00:00:01:50", At(1.5)},
                         {"9", "00:00:02:50", At(2.5)},
                         {"5", "00:00:03:50", At(3.5)},
                         {"9", "00:00:04:00", At(4.0)},
                         {"5", "00:00:05:50", At(5.5)}},
                        "5 lap 1 00:00:01:50",
                        "5 lap 1 0:01.500"},
        // One rider's two laps of one time: the earlier one.
        ExactRecordCase{
            "TheRidersEarlierLap",
            {{"5", "00:00:01:00", At(1.0)}, {"5", "00:00:02:00", At(2.0)}, {"5", "00:00:03:50", At(3.5)}},
            "5 lap 1 00:00:01:00",
            "5 lap 1 0:01.000"},
        // Timed by the time texts alone: 9's first lap and 5's second take 2.00, and 9's ended first.
        ExactRecordCase{"ByTheTimeTexts",
                        {{"9", "00:00:02:00", std::nullopt},
                         {"5", "00:00:03:00", std::nullopt},
                         {"9", "00:00:04:50", std::nullopt},
                         {"5", "00:00:05:00", std::nullopt},
                         {"5", "00:00:08:00", std::nullopt}},
                        "9 lap 1 00:00:02:00",
                        "9 lap 1 0:02.000*"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExactMeanCase {
    const char* name;
    // Each lap's length: in samples when heard, or in hundredths by the time texts alone.
    std::vector<std::int64_t> laps;
    bool heard;
    Microseconds mean;
};

class ExactMean : public ::testing::TestWithParam<ExactMeanCase> {};

// The exact mean is the mean of the laps' exact times, rounded to the microsecond with halves up.
TEST_P(ExactMean, IsRoundedHalfUpToTheMicrosecond) {
    const ExactMeanCase& c = GetParam();
    std::vector<Logged> log;
    // Running end of the current lap, in samples for a heard case and in hundredths otherwise, in
    // which case it serves as the time text.
    std::int64_t onset = 0;
    for (std::size_t k = 0; k < c.laps.size(); ++k) {
        // For heard passes the texts still have to rise, because a lap whose text does not advance
        // has no exact duration and would drop out of the mean. Hence the made-up texts at 1.00,
        // 2.00, 3.00 s and so on.
        onset += c.laps[k];
        // Passes a second apart by their texts unless the texts are what is timed.
        const Hundredths text = c.heard ? static_cast<Hundredths>(k + 1) * 100 : onset;
        log.push_back(
            {"5", FormatPassTime(text), c.heard ? std::optional<std::int64_t>(onset) : std::nullopt});
    }
    LoggedRide ride(log);
    const Standings s = ComputeStandings(ride.lapTable, ride.log);
    ASSERT_EQ(s.competitors.size(), 1u);
    EXPECT_EQ(s.competitors[0].averageLapExact, c.mean);
    // The mean counts as measured only when all its laps were; each case here is either entirely
    // heard or entirely timed by texts.
    EXPECT_EQ(s.competitors[0].averageLapExactMeasured, c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Standings, ExactMean,
    ::testing::Values(
        // 22051 samples are 1000045 µs, 44100 are 2000000: the mean is 1500022.5.
        ExactMeanCase{"HalfGoesUp", {22051, 44100}, true, 1500023},
        // Each lap is rounded to the microsecond first: 22052 samples are 1000090.7 µs, so 1000091.
        ExactMeanCase{"LapsRoundedFirst", {22052, 44100}, true, 1500046},
        // 1000045, 1000000, 1000000, 1000000: 1000011.25.
        ExactMeanCase{"QuarterGoesDown", {22051, 22050, 22050, 22050}, true, 1000011},
        // 1000045 three times and 1000000: 1000033.75.
        ExactMeanCase{"ThreeQuartersGoUp", {22051, 22051, 22051, 22050}, true, 1000034},
        // 10000, 10000, 20000 µs: 13333.33.
        ExactMeanCase{"ThirdGoesDown", {1, 1, 2}, false, 13333},
        // 10000, 20000, 20000 µs: 16666.67.
        ExactMeanCase{"TwoThirdsGoUp", {1, 2, 2}, false, 16667}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a log there are no onsets at all, so each exact time is its stamped time with zero
// thousandths and a mark. The figures stay usable, and the mark says that they are no finer than
// hundredths.
TEST(Standings, ExactTimesWithoutAPassLogAreTheTimeTextsMarked) {
    const TableOf table{Rows{{"4", "00:01:00:00", "00:02:30:00"}}};
    const Standings s = ComputeStandings(table.grid);
    ASSERT_EQ(s.competitors.size(), 1u);
    EXPECT_EQ(ExactLine(s.competitors[0]), "4: 1:00.000* 1:30.000* | 1:00.000* | 1:15.000*");
    EXPECT_TRUE(AnyExactLapMarked(s));
}

// The largest sample allowed still counts as an onset, and anything beyond it is treated as none,
// which leaves the laps on both sides to the texts. Lap 3 is therefore unmeasured although its own
// pass has a good onset.
TEST(Standings, OnsetsNoRideCanReachAreNoneAndHugeTimesStayInRange) {
    LoggedRide ride({{"1", "00:00:01:00", kMaxRideSample},
                     {"1", "00:00:02:00", std::numeric_limits<std::int64_t>::max()},
                     {"1", "999999999999:59:59:99", At(3.0)}});
    const Standings s = ComputeStandings(ride.lapTable, ride.log);
    ASSERT_EQ(s.competitors.size(), 1u);
    const auto& laps = s.competitors[0].laps;
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_TRUE(laps[0].exactMeasured);
    EXPECT_EQ(laps[0].exactDuration, kMaxRideSample / kRideSampleRate * 1'000'000);
    EXPECT_EQ(laps[1].onset, std::nullopt);
    EXPECT_FALSE(laps[1].exactMeasured);
    EXPECT_FALSE(laps[2].exactMeasured);
    // The texts make this lap about 3.6e21 µs, more than a signed 64-bit count holds. The test
    // asks only that the result has not wrapped below zero, not which value it takes.
    EXPECT_GT(*laps[2].exactDuration, 0);
}

struct ExactFormCase {
    Microseconds duration;
    bool measured;
    const char* text;
};

// Rounding is to the nearest millisecond with halves up, and it happens before the minutes are
// split off: 59'999'500 µs becomes 1:00.000 and never 0:60.000. Minutes are not folded into hours,
// so 75 minutes stay 75:00.000, and a negative duration shows as zero.
TEST(Standings, ExactLapsShowAsMinutesSecondsAndMilliseconds) {
    const std::vector<ExactFormCase> cases = {
        {0, true, "0:00.000"},           {499, true, "0:00.000"},        {500, true, "0:00.001"},
        {65'032'000, true, "1:05.032"},  {59'999'500, true, "1:00.000"}, {4'500'000'000, true, "75:00.000"},
        {2'210'000, false, "0:02.210*"}, {-3, true, "0:00.000"},
    };
    for (const ExactFormCase& c : cases)
        EXPECT_EQ(FormatExactLap(c.duration, c.measured), c.text) << c.duration;
}

// The second argument adds the two exact columns after the gap. The legend is a line of its own
// after the competitors and appears only when something is marked, so the first ride gives two
// lines and the second three.
TEST(Standings, TheExactColumnsFollowTheOthersWithTheLegendWhenAnyIsMarked) {
    LoggedRide heard({{"5", "00:00:00:79", At(0.739)}, {"5", "00:00:03:00", At(2.950)}});
    EXPECT_EQ(
        Lines(FormatStandingsTsv(ComputeStandings(heard.lapTable, heard.log), true)),
        (std::vector<std::string>{"Место\tУчастник №\tКругов\tПоследний круг\tЛучший круг\tСредний "
                                  "круг\tОтставание\tЛучший круг, точно\tСредний круг, точно",
                                  "1\t5\t2\t00:00:02:21\t00:00:00:79\t00:00:01:50\t\t0:00.739\t0:01.475"}));
    LoggedRide byHand({{"5", "00:00:00:79", At(0.739)}, {"5", "00:00:03:00", std::nullopt}});
    const std::vector<std::string> lines =
        Lines(FormatStandingsTsv(ComputeStandings(byHand.lapTable, byHand.log), true));
    ASSERT_EQ(lines.size(), 3u);
    // Lap 1 was heard, so the best is unmarked; lap 2 is 2.210 from the texts, so the average is
    // marked. It is (0.739002 + 2.210) / 2 = 1.474501 s, shown as 1.475.
    EXPECT_EQ(lines[1], "1\t5\t2\t00:00:02:21\t00:00:00:79\t00:00:01:50\t\t0:00.739\t0:01.475*");
    EXPECT_EQ(lines[2], ExactLapLegend());
}

}  // namespace
}  // namespace korvane
