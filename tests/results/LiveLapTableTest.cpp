#include "results/LiveLapTable.h"

#include <gtest/gtest.h>

#include <memory>

#include "results/LapTable.h"
#include "results/PassLogDriver.h"
#include "support/FormFixture.h"
#include "support/RideCells.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

using test::Table;

const std::string H = "Участник №";
std::string K(int lap) {
    return "Круг " + std::to_string(lap);
}

// Pass times of the worked example.
const std::string t1 = "00:01:05:32", t2 = "00:01:09:84", t3 = "00:02:11:03", t4 = "00:02:20:47",
                  t5 = "00:03:15:90", t6 = "00:04:01:15";

struct Step {
    enum Op { kType, kPass, kEraseTime, kRefresh, kEditLap } op;
    int row = 0;
    std::string text;
    int col = 0;
};
Step Type(int row, std::string number) {
    return {Step::kType, row, std::move(number)};
}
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

std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Numbers typed ahead, four rows at a time as the free rows allow.
const std::vector<Step> kWorkedExample = {Type(1, "12"), Type(2, "7"), Type(3, "12"), Type(4, "7"), Pass(t1),
                                          Type(5, "12"), Pass(t2),     Pass(t3),      Pass(t4),     Pass(t5)};
const Table kWorkedTable = {{H, K(1), K(2), K(3)}, {"12", t1, t3, t5}, {"7", t2, t4, ""}};

// The number of row 2 arrives after its time and before competitor 7's second pass.
const std::vector<Step> kTypedAfterwards = {Type(1, "12"), Type(3, "12"), Type(4, "7"), Pass(t1), Pass(t2),
                                            Type(2, "7"),  Type(5, "12"), Pass(t3),     Pass(t4), Pass(t5)};

// Competitor 3 has a row from a Refresh; its second and third passes are numbered after stamping.
const std::vector<Step> kFourthLapLive = {Type(1, "3"), Pass(t1),     Refresh(),    Pass(t2), Pass(t3),
                                          Type(2, "3"), Type(3, "3"), Type(4, "3"), Pass(t4)};

// The two grids and the live lap table, driven either on their own or through the form.
class Drive {
  public:
    virtual ~Drive() = default;
    virtual void Type(int row, const std::string& number) = 0;
    // Stamps the next pass-log row with the given time; returns that row.
    virtual int Pass(const std::string& time) = 0;
    virtual void EraseTime(int row) = 0;
    virtual void Refresh() = 0;
    virtual const Ride& PassLog() = 0;
    virtual korvane::LapTable& LapTable() = 0;
    virtual const LiveLapTable::Counts& Live() = 0;
};

// The part alone, on grids in the shape the window starts with; a pass is stamped as the detector
// stamps it: one pass-log row more, the time into the next row, then the placement.
class GridsDrive : public Drive {
  public:
    void Type(int row, const std::string& number) override { test::RideCells(log_).SetCell(0, row, number); }
    int Pass(const std::string& time) override {
        const int row = log_.NextRow();
        log_.Stamp(ParsePassTime(time).value_or(0), std::nullopt);
        table_.PlaceLive(row);
        return row;
    }
    void EraseTime(int row) override { test::RideCells(log_).SetCell(1, row, ""); }
    void Refresh() override { table_.Rebuild(); }
    const Ride& PassLog() override { return log_; }
    korvane::LapTable& LapTable() override { return lap_; }
    const LiveLapTable::Counts& Live() override { return table_.Live(); }
    LiveLapTable& Table() { return table_; }

  private:
    Ride log_;
    korvane::LapTable lap_;
    LiveLapTable table_{log_, lap_};
};

// The form: passes stamped by its detector tick, Refresh by its button.
class FormDrive : public Drive {
  public:
    void Type(int row, const std::string& number) override { drive_.Type(row, number); }
    int Pass(const std::string& time) override { return drive_.Pass(time); }
    void EraseTime(int row) override { drive_.EraseTime(row); }
    void Refresh() override { drive_.Refresh(); }
    const Ride& PassLog() override { return fx_.form->CurrentRide(); }
    korvane::LapTable& LapTable() override { return fx_.form->Laps(); }
    const LiveLapTable::Counts& Live() override { return fx_.form->LiveLaps().Live(); }

  private:
    test::FormFixture fx_;
    test::PassLogDriver drive_{*fx_.form};
};

enum class On { kGrids, kForm };

std::unique_ptr<Drive> MakeDrive(On on) {
    if (on == On::kGrids) return std::make_unique<GridsDrive>();
    return std::make_unique<FormDrive>();
}

const char* Name(On on) {
    return on == On::kGrids ? "Grids" : "Form";
}

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    Table expected;
    int liveRiders = -1;  // checked when not -1
};
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}
void PrintTo(On on, std::ostream* os) {
    *os << Name(on);
}

class LapTable : public ::testing::TestWithParam<std::tuple<On, Scenario>> {};

TEST_P(LapTable, Builds) {
    const auto& [on, scenario] = GetParam();
    const std::unique_ptr<Drive> drive = MakeDrive(on);
    for (const Step& s : scenario.steps) {
        switch (s.op) {
            case Step::kType:
                drive->Type(s.row, s.text);
                break;
            case Step::kPass:
                drive->Pass(s.text);
                break;
            case Step::kEraseTime:
                drive->EraseTime(s.row);
                break;
            case Step::kEditLap:
                drive->LapTable().SetCell(s.col, s.row, s.text);
                break;
            case Step::kRefresh: {
                const Table log = test::Shown(drive->PassLog());
                const LiveLapTable::Counts before = drive->Live();
                drive->Refresh();
                EXPECT_EQ(test::Shown(drive->PassLog()), log);
                EXPECT_EQ(drive->Live(), before);
                break;
            }
        }
    }
    EXPECT_EQ(test::Shown(drive->LapTable()), scenario.expected);
    if (scenario.liveRiders != -1) {
        EXPECT_EQ(drive->Live().riders, scenario.liveRiders);
    }

    // Refresh depends on the pass log alone.
    drive->Refresh();
    const Table once = test::Shown(drive->LapTable());
    drive->Refresh();
    EXPECT_EQ(test::Shown(drive->LapTable()), once);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LapTable,
    ::testing::Combine(
        ::testing::Values(On::kGrids, On::kForm),
        ::testing::Values(
            Scenario{"WorkedExampleLive", kWorkedExample, kWorkedTable},
            Scenario{"WorkedExampleRefresh", Join(kWorkedExample, {Refresh()}), kWorkedTable},
            Scenario{"TypedAheadNotYetPassedStaysOutLive", Join(kWorkedExample, {Type(6, "9")}),
                     kWorkedTable},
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
            Scenario{"ErasedTimeRefresh",
                     {Type(1, "4"), Type(2, "4"), Type(3, "4"), Pass(t1), EraseTime(1), Pass(t2), Pass(t3),
                      Refresh()},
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
                     {{H, K(1)}, {"6", t2}}})),
    [](const auto& info) {
        return std::string(Name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

class LapTableLive : public ::testing::TestWithParam<On> {};

TEST_P(LapTableLive, WorkedExamplePassByPass) {
    struct Expect {
        int cols, rows, liveRiders, liveRow;
    };
    const Expect expected[] = {{2, 2, 1, 0}, {2, 3, 2, 0}, {3, 3, 2, 1}, {3, 3, 2, 2}, {4, 3, 2, 1}};
    const char* numbers[] = {"12", "7", "12", "7", "12"};
    const std::string times[] = {t1, t2, t3, t4, t5};

    const std::unique_ptr<Drive> drive = MakeDrive(GetParam());
    const korvane::LapTable& lap = drive->LapTable();
    for (int i = 0; i < 5; ++i) {
        drive->Type(i + 1, numbers[i]);
        drive->Pass(times[i]);
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(lap.ColCount(), expected[i].cols);
        EXPECT_EQ(lap.RowCount(), expected[i].rows);
        EXPECT_EQ(drive->Live().riders, expected[i].liveRiders);
        EXPECT_EQ(drive->Live().row, expected[i].liveRow);
        EXPECT_TRUE(drive->Live().widened);
    }
}

// Lap headers are rewritten by every placement, so a header shown over a column always names it.
TEST_P(LapTableLive, RewritesTheHeadersItPlacesUnder) {
    const std::unique_ptr<Drive> drive = MakeDrive(GetParam());
    korvane::LapTable& lap = drive->LapTable();
    lap.SetCell(1, 0, "x");
    lap.SetCell(2, 0, "y");
    drive->Type(1, "1");
    drive->Type(2, "1");
    drive->Pass(t1);
    EXPECT_EQ(lap.Cell(1, 0), K(1));
    EXPECT_EQ(lap.Cell(2, 0), "y");
    drive->Pass(t2);
    EXPECT_EQ(lap.Cell(2, 0), K(2));
}

// A new race counts afresh; the grids are cleared by their owner, not by the table.
TEST(LapTableLive, ResetCountsForgetsWhatWasCountedAndLeavesTheGrids) {
    GridsDrive drive;
    drive.Type(1, "12");
    drive.Type(2, "12");
    drive.Pass(t1);
    drive.Pass(t2);
    ASSERT_EQ(drive.Live(), (LiveLapTable::Counts{1, true, 1}));
    const Table lap = test::Shown(drive.LapTable());
    drive.Table().ResetCounts();
    EXPECT_EQ(drive.Live(), LiveLapTable::Counts{});
    EXPECT_EQ(test::Shown(drive.LapTable()), lap);
}

INSTANTIATE_TEST_SUITE_P(Drives, LapTableLive, ::testing::Values(On::kGrids, On::kForm),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace korvane
