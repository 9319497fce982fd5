/*
 * Replays scripted sequences of typed numbers, stamped passes, erased times, cell edits and
 * refreshes on a form, then compares the lap table with a grid written out by hand. The scripts
 * are lists of Step values built by small factory functions, and one parameterised test runs them
 * in order through a driver. Many scripts appear twice, with and without a final Refresh, because
 * live placement counts stamped rows while Refresh counts numbered rows, so the two can give
 * different tables. Two further tests follow single passes closely, checking the grid sizes, the
 * live counters and the lap headers.
 */
#include "results/LapTableBuilder.h"

#include <gtest/gtest.h>

#include "results/PassLogDriver.h"
#include "support/FormFixture.h"

namespace korvane {
namespace {

using test::Table;

// Header of column 0. The expected tables hold it in their top left cell, so it has to match the
// grid's text exactly.
const std::string H = "Участник №";
// Header over a lap's column. Lap numbers and column indexes coincide because column 0 holds the
// competitor number, so K(3) belongs over column 3.
std::string K(int lap) {
    return "Круг " + std::to_string(lap);
}

// Pass times of the worked example.
const std::string t1 = "00:01:05:32", t2 = "00:01:09:84", t3 = "00:02:11:03", t4 = "00:02:20:47",
                  t5 = "00:03:15:90", t6 = "00:04:01:15";

// One scripted action; op decides which other fields count. The factories below fill it by
// position, so the order op, row, text, col has to stay. The column comes last so that the other
// factories can leave it at 0.
struct Step {
    enum Op { kType, kPass, kEraseTime, kRefresh, kEditLap } op;
    // A pass-log row for kType and kEraseTime, a lap-table row for kEditLap. Row 0 is the header,
    // so scripts count from 1; kPass and kRefresh leave it unused.
    int row = 0;
    std::string text;
    int col = 0;
};
// An empty number erases what was typed before, as the scenarios with Type(1, "") do.
Step Type(int row, std::string number) {
    return {Step::kType, row, std::move(number)};
}
// Takes no row because the driver stamps the next one itself: the first Pass of a script fills row
// 1, the second row 2, whatever was typed in between.
Step Pass(std::string time) {
    return {Step::kPass, 0, std::move(time)};
}
Step EraseTime(int row) {
    return {Step::kEraseTime, row, ""};
}
Step Refresh() {
    return {Step::kRefresh, 0, ""};
}
// The operator's own edit of a lap-table cell.
Step EditLap(int col, int row, std::string text) {
    return {Step::kEditLap, row, std::move(text), col};
}

// Takes the first list by value, so a shared constant such as kWorkedExample is extended as a copy
// and stays intact for the other scenarios.
std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Numbers typed ahead, four rows at a time as the free rows allow.
const std::vector<Step> kWorkedExample = {Type(1, "12"), Type(2, "7"), Type(3, "12"), Type(4, "7"), Pass(t1),
                                          Type(5, "12"), Pass(t2),     Pass(t3),      Pass(t4),     Pass(t5)};
// Number 12 stands in log rows 1, 3 and 5 and gets t1, t3 and t5 as laps 1 to 3; number 7 stands
// in rows 2 and 4 and gets t2 and t4. Its third cell is an empty string because the table is as
// wide as the longest row.
const Table kWorkedTable = {{H, K(1), K(2), K(3)}, {"12", t1, t3, t5}, {"7", t2, t4, ""}};

// The number of row 2 arrives after its time and before competitor 7's second pass.
const std::vector<Step> kTypedAfterwards = {Type(1, "12"), Type(3, "12"), Type(4, "7"), Pass(t1), Pass(t2),
                                            Type(2, "7"),  Type(5, "12"), Pass(t3),     Pass(t4), Pass(t5)};

// Competitor 3 has a row from a Refresh; its second and third passes are numbered after stamping.
const std::vector<Step> kFourthLapLive = {Type(1, "3"), Pass(t1),     Refresh(),    Pass(t2), Pass(t3),
                                          Type(2, "3"), Type(3, "3"), Type(4, "3"), Pass(t4)};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    Table expected;
    int liveRiders = -1;  // checked when not -1
};
// GoogleTest finds this overload by argument-dependent lookup and prints the scenario's name
// instead of a dump of the object's bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class LapTable : public ::testing::TestWithParam<Scenario> {};

TEST_P(LapTable, Builds) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::PassLogDriver drive(f);
    for (const Step& s : GetParam().steps) {
        switch (s.op) {
            case Step::kType:
                drive.Type(s.row, s.text);
                break;
            case Step::kPass:
                drive.Pass(s.text);
                break;
            case Step::kEraseTime:
                drive.EraseTime(s.row);
                break;
            case Step::kEditLap:
                // The grid takes the column first, while Step stores the row first. The edit goes
                // straight to the lap table, not through the pass-log driver.
                f.lapTable.SetCell(s.col, s.row, s.text);
                break;
            case Step::kRefresh: {
                const Table log = test::Shown(f.passLog);
                // A copy, not a reference, so the comparisons after Refresh have the old counters
                // to check against. Refresh redraws the lap table but must leave the log and the
                // live counters as they were.
                const RaceState before = f.RS;
                drive.Refresh();
                EXPECT_EQ(test::Shown(f.passLog), log);
                EXPECT_EQ(f.RS.LiveRiders, before.LiveRiders);
                EXPECT_EQ(f.RS.LiveWidened, before.LiveWidened);
                EXPECT_EQ(f.RS.LiveRow, before.LiveRow);
                break;
            }
        }
    }
    // Has to come before the refreshes below, which may change a live result: after
    // kTypedAfterwards, competitor 7's empty lap 1 would be filled with t2.
    EXPECT_EQ(test::Shown(f.lapTable), GetParam().expected);
    // The marker is -1 because 0 is a real count, namely before the first live placement.
    if (GetParam().liveRiders != -1) {
        EXPECT_EQ(f.RS.LiveRiders, GetParam().liveRiders);
    }

    // Refresh depends on the pass log alone.
    drive.Refresh();
    // The first Refresh replaces whatever live placement left; the second starts from a different
    // lap table but the same log, so an equal result shows that old lap cells don't leak in.
    const Table once = test::Shown(f.lapTable);
    drive.Refresh();
    EXPECT_EQ(test::Shown(f.lapTable), once);
}

// Scenario names become part of the test names, so they must be unique and made of letters, digits
// or underscores. In ErasedTimeLive, only row 2 has a time at the second pass, so the count is 1
// and a new row opens; the third pass counts 2 and goes to column 2. With Refresh, rows 1 to 3
// count as laps 1 to 3 and lap 1 is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, LapTable,
    ::testing::Values(
        Scenario{"WorkedExampleLive", kWorkedExample, kWorkedTable},
        Scenario{"WorkedExampleRefresh", Join(kWorkedExample, {Refresh()}), kWorkedTable},
        Scenario{"TypedAheadNotYetPassedStaysOutLive", Join(kWorkedExample, {Type(6, "9")}), kWorkedTable},
        Scenario{"TypedAheadNotYetPassedRefreshAddsEmptyLap",
                 Join(kWorkedExample, {Type(6, "9"), Refresh()}),
                 {{H, K(1), K(2), K(3)}, {"12", t1, t3, t5}, {"7", t2, t4, ""}, {"9", "", "", ""}}},
        // Competitor 7 has no row at its second pass: it gets the first free row, lap 1 left to Refresh.
        Scenario{"TypedAfterwardsLateLapGetsItsOwnRow",
                 kTypedAfterwards,
                 {{H, K(1), K(2), K(3)}, {"12", t1, t3, t5}, {"7", "", t4, ""}},
                 2},
        Scenario{"TypedAfterwardsRefresh", Join(kTypedAfterwards, {Refresh()}), kWorkedTable},
        Scenario{"NewCompetitorAfterLateLapTakesTheNextRow",
                 Join(kTypedAfterwards, {Type(6, "9"), Pass(t6)}),
                 {{H, K(1), K(2), K(3)}, {"12", t1, t3, t5}, {"7", "", t4, ""}, {"9", t6, "", ""}},
                 3},
        Scenario{"NumbersDifferByteForByte",
                 {Type(1, "7"), Type(2, "7 "), Type(3, "07"), Type(4, "7"), Pass(t1), Pass(t2), Pass(t3),
                  Pass(t4)},
                 {{H, K(1), K(2)}, {"7", t1, t4}, {"7 ", t2, ""}, {"07", t3, ""}}},
        Scenario{"NumbersDifferByteForByteRefresh",
                 {Type(1, "7"), Type(2, "7 "), Type(3, "07"), Type(4, "7"), Pass(t1), Pass(t2), Pass(t3),
                  Pass(t4), Refresh()},
                 {{H, K(1), K(2)}, {"7", t1, t4}, {"7 ", t2, ""}, {"07", t3, ""}}},
        Scenario{"NumberTypedIntoSeveralRowsLiveCountsOnlyTimes",
                 {Type(1, "5"), Type(2, "5"), Type(3, "5"), Type(4, "5"), Pass(t1), Pass(t2)},
                 {{H, K(1), K(2)}, {"5", t1, t2}}},
        Scenario{"NumberTypedIntoSeveralRowsRefreshMakesEmptyLaps",
                 {Type(1, "5"), Type(2, "5"), Type(3, "5"), Type(4, "5"), Pass(t1), Pass(t2), Refresh()},
                 {{H, K(1), K(2), K(3), K(4)}, {"5", t1, t2, "", ""}}},
        // The only stamped pass loses its time: the next one counts 1 again and opens a second row,
        // which takes the later laps as the last match.
        Scenario{"ErasedTimeLive",
                 {Type(1, "4"), Type(2, "4"), Type(3, "4"), Pass(t1), EraseTime(1), Pass(t2), Pass(t3)},
                 {{H, K(1), K(2)}, {"4", t1, ""}, {"4", t2, t3}}},
        Scenario{
            "ErasedTimeRefresh",
            {Type(1, "4"), Type(2, "4"), Type(3, "4"), Pass(t1), EraseTime(1), Pass(t2), Pass(t3), Refresh()},
            {{H, K(1), K(2), K(3)}, {"4", "", t2, t3}}},
        Scenario{"RefreshOnAFreshLog", {Refresh()}, {{H}, {""}}},
        Scenario{"RefreshOnALogWhoseNumbersWereErased",
                 {Type(1, "3"), Type(2, "3"), Pass(t1), Pass(t2), Type(1, ""), Type(2, ""), Refresh()},
                 {{H}, {""}}},
        Scenario{"PassWithoutNumberPlacesNothing", {Pass(t1), Pass(t2)}, {{H}, {""}}},
        // Column 1 has never had its header written since the program started.
        Scenario{"NumberTypedLaterCountsTowardsTheNextPass",
                 {Pass(t1), Type(1, "8"), Type(2, "8"), Pass(t2)},
                 {{H, "", K(2)}, {"8", "", t2}}},
        Scenario{"NumberTypedLaterRefresh",
                 {Pass(t1), Type(1, "8"), Type(2, "8"), Pass(t2), Refresh()},
                 {{H, K(1), K(2)}, {"8", t1, t2}}},
        Scenario{"FourthLapLiveWidensStraightToFive",
                 kFourthLapLive,
                 {{H, K(1), "", "", K(4)}, {"3", t1, "", "", t4}}},
        Scenario{"FourthLapLiveThenRefresh",
                 Join(kFourthLapLive, {Refresh()}),
                 {{H, K(1), K(2), K(3), K(4)}, {"3", t1, t2, t3, t4}}},
        Scenario{"FurtherLapFindsItsRowInARebuiltTable",
                 {Pass(t1), Pass(t2), Type(1, "2"), Type(2, "1"), Refresh(), Type(3, "1"), Pass(t3)},
                 {{H, K(1), K(2)}, {"2", t1, ""}, {"1", t2, t3}}},
        // No live competitor yet, so the live count of riders would put it over row 1.
        Scenario{"NewCompetitorAfterRefreshTakesTheNextRow",
                 {Pass(t1), Pass(t2), Type(1, "1"), Type(2, "2"), Refresh(), Type(3, "3"), Pass(t3)},
                 {{H, K(1)}, {"1", t1}, {"2", t2}, {"3", t3}},
                 1},
        Scenario{"NewCompetitorKeepsTheWidthOfARebuiltTable",
                 {Pass(t1), Pass(t2), Type(1, "1"), Type(2, "1"), Refresh(), Type(3, "2"), Pass(t3)},
                 {{H, K(1), K(2)}, {"1", t1, t2}, {"2", t3, ""}}},
        // Nothing the operator typed into the lap table is overwritten by a new competitor.
        Scenario{"NewCompetitorKeepsTheOperatorsTextInTheEmptyRow",
                 {EditLap(1, 1, "note"), Type(1, "5"), Pass(t1)},
                 {{H, K(1)}, {"", "note"}, {"5", t1}},
                 1},
        Scenario{"NewCompetitorWidensATableRefreshLeftNarrow",
                 {Type(1, "5"), Pass(t1), Type(1, ""), Refresh(), Type(2, "6"), Pass(t2)},
                 {{H, K(1)}, {"6", t2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LapTableLive, WorkedExamplePassByPass) {
    struct Expect {
        int cols, rows, liveRiders, liveRow;
    };
    // Columns are the highest lap plus one, rows the competitors plus one. The live row stays 0
    // through the two first laps, since only a further lap looks up a row: pass 3 finds competitor
    // 12 in row 1, pass 4 finds 7 in row 2, and pass 5 returns to row 1 and widens the table to 4.
    const Expect expected[] = {{2, 2, 1, 0}, {2, 3, 2, 0}, {3, 3, 2, 1}, {3, 3, 2, 2}, {4, 3, 2, 1}};
    const char* numbers[] = {"12", "7", "12", "7", "12"};
    const std::string times[] = {t1, t2, t3, t4, t5};

    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::PassLogDriver drive(f);
    for (int i = 0; i < 5; ++i) {
        // Each number is typed just before its own pass, unlike in kWorkedExample, where several
        // are typed ahead.
        drive.Type(i + 1, numbers[i]);
        drive.Pass(times[i]);
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(f.lapTable.ColCount(), expected[i].cols);
        EXPECT_EQ(f.lapTable.RowCount(), expected[i].rows);
        EXPECT_EQ(f.RS.LiveRiders, expected[i].liveRiders);
        EXPECT_EQ(f.RS.LiveRow, expected[i].liveRow);
        EXPECT_EQ(f.RS.LiveWidened, 1);
    }
}

// Lap headers are rewritten by every placement, so a header shown over a column always names it.
TEST(LapTableLive, RewritesTheHeadersItPlacesUnder) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::PassLogDriver drive(f);
    f.lapTable.SetCell(1, 0, "x");
    f.lapTable.SetCell(2, 0, "y");
    drive.Type(1, "1");
    // Typed before the first pass, yet not counted by it, since row 2 has no time. The first pass
    // is therefore lap 1 and leaves the "y" over column 2 alone; the second counts 2 and replaces
    // it.
    drive.Type(2, "1");
    drive.Pass(t1);
    EXPECT_EQ(f.lapTable.Cell(1, 0), K(1));
    EXPECT_EQ(f.lapTable.Cell(2, 0), "y");
    drive.Pass(t2);
    EXPECT_EQ(f.lapTable.Cell(2, 0), K(2));
}

}  // namespace
}  // namespace korvane
