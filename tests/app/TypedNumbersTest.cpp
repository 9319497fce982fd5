// The operator's numbers in the pass log through the form, on the simulated loop: a number typed or
// changed beside a pass reaches the lap table, the standings, the information group and the live page
// as a number typed ahead does, without Refresh; numbers typed ahead past the empty rows keep their
// rows as passes come, the log keeps its free rows below the last pass, and a restored ride has them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/RideDriver.h"
#include "app/RideRestore.h"
#include "results/PassLogDriver.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::Table;

const std::string H = "Участник №";
const std::string K1 = "Круг 1", K2 = "Круг 2";
const std::string t1 = "00:01:05:32", t2 = "00:01:09:84", t3 = "00:02:11:03";

// One thing the operator or the sensor does: a number typed into a row (col 0) or a time (col 1), as
// the view hands it to the form; a pass stamped; rows struck.
struct Step {
    enum Op { kEdit, kPass, kStrike } op;
    int row = 0;
    std::string text;
    int col = 0;
};
Step Edit(int row, std::string number) {
    return {Step::kEdit, row, std::move(number), 0};
}
Step EditTime(int row, std::string time) {
    return {Step::kEdit, row, std::move(time), 1};
}
Step Pass(std::string time) {
    return {Step::kPass, 0, std::move(time)};
}
Step Strike(int row) {
    return {Step::kStrike, row, ""};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    Table lapTable;
    std::string leader;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class EditedNumbers : public ::testing::TestWithParam<Case> {
  protected:
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::PassLogDriver drive{f};
};

// After every step the lap table is what it would be had every number been typed ahead: the same
// table a rebuild from the passes gives, with no Refresh pressed.
TEST_P(EditedNumbers, ReachTheResultsAtOnce) {
    f.Ui().startButton.Click();
    for (const Step& s : GetParam().steps) {
        switch (s.op) {
            case Step::kEdit:
                // As the view hands the operator's key to the form: through the loop.
                fx.loop.Dispatch([&] { f.Ui().passLog.UserEdit(s.col, s.row, s.text); });
                fx.loop.ProcessMessages();
                break;
            case Step::kPass:
                drive.Pass(s.text);
                break;
            case Step::kStrike:
                f.StrikePasses({s.row}, true);
                break;
        }
    }
    EXPECT_EQ(test::Shown(f.Laps()), GetParam().lapTable);
    // The standings follow within their schedule's quarter of a second during a run.
    fx.RunFor(300ms);
    EXPECT_EQ(f.Ui().leaderCaption.Caption(), "Лидер номер: " + GetParam().leader);
    const Standings::Competitor* leader = f.CurrentStandings().Leader();
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->number, GetParam().leader);
}

INSTANTIATE_TEST_SUITE_P(
    Form, EditedNumbers,
    ::testing::Values(
        Case{"TypedBesideTheirTimes",
             {Pass(t1), Pass(t2), Pass(t3), Edit(1, "12"), Edit(2, "7"), Edit(3, "7")},
             {{H, K1, K2}, {"12", t1, ""}, {"7", t2, t3}},
             "7"},
        // The phones showed 12 leading until someone pressed Refresh.
        Case{"ChangedAfterwards",
             {Edit(1, "12"), Edit(2, "7"), Edit(3, "12"), Pass(t1), Pass(t2), Pass(t3), Edit(3, "7")},
             {{H, K1, K2}, {"12", t1, ""}, {"7", t2, t3}},
             "7"},
        Case{"TypedKeyByKey",
             {Pass(t1), Pass(t2), Edit(2, "1"), Edit(2, "12"), Edit(1, "4"), Edit(1, "45")},
             {{H, K1}, {"45", t1}, {"12", t2}},
             "45"},
        Case{"TimeErased",
             {Edit(1, "4"), Edit(2, "4"), Edit(3, "5"), Pass(t1), Pass(t2), Pass(t3), EditTime(1, "")},
             {{H, K1}, {"4", t2}, {"5", t3}},
             "4"},
        // A number typed ahead has no pass yet: after a pass's number is changed it still gets one row,
        // when its pass comes.
        Case{"TypedAheadStaysOutUntilItsPass",
             {Edit(1, "5"), Edit(2, "6"), Edit(3, "6"), Pass(t1), Edit(1, "9"), Pass(t2), Pass(t3)},
             {{H, K1, K2}, {"9", t1, ""}, {"6", t2, t3}},
             "6"},
        Case{"TypedAheadStaysOutOfAStrike",
             {Edit(1, "5"), Edit(2, "6"), Edit(3, "5"), Pass(t1), Strike(1), Pass(t2), Pass(t3)},
             {{H, K1}, {"6", t2}, {"5", t3}},
             "6"}),
    [](const auto& info) { return std::string(info.param.name); });

// Refresh stays what it was: the whole log, a number typed ahead getting an empty lap.
TEST(EditedNumbersRefresh, RefreshStillPlacesNumbersTypedAhead) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::PassLogDriver drive(f);
    f.Ui().startButton.Click();
    drive.Pass(t1);
    f.Ui().passLog.UserEdit(0, 1, "3");
    f.Ui().passLog.UserEdit(0, 2, "8");
    fx.loop.ProcessMessages();
    EXPECT_EQ(test::Shown(f.Laps()), (Table{{H, K1}, {"3", t1}}));
    f.Ui().refreshButton.Click();
    EXPECT_EQ(test::Shown(f.Laps()), (Table{{H, K1}, {"3", t1}, {"8", ""}}));
}

// The live page gets the corrected leader without Refresh.
TEST(EditedNumbersLivePage, GetsTheCorrectedLeader) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::PassLogDriver drive(f);
    f.Live().SetListener([] {});
    f.Ui().startButton.Click();
    f.Ui().passLog.UserEdit(0, 1, "12");
    f.Ui().passLog.UserEdit(0, 2, "12");
    drive.Pass(t1);
    drive.Pass(t2);
    fx.RunFor(300ms);
    ASSERT_EQ(f.Live().Current()->results->standings.Leader()->number, "12");
    fx.loop.Dispatch([&] { f.Ui().passLog.UserEdit(0, 2, "7"); });
    fx.loop.ProcessMessages();
    fx.RunFor(300ms);
    const auto& results = *f.Live().Current()->results;
    ASSERT_EQ(results.lapTable.size(), 3u);
    EXPECT_EQ(results.lapTable[2], (std::vector<std::string>{"7", t2}));
    EXPECT_EQ(results.standings.competitors.size(), 2u);
}

class TypedAhead : public ::testing::Test {
  protected:
    test::TempDataHome home_;
};

// Numbers typed ahead far past the four empty rows, the log grown row by row as the view grows it:
// each pass takes the next row and its number, no typed row drops out of the log, and four rows stay
// free below the last pass. A ride restored after a crash has every typed row back.
TEST_F(TypedAhead, ManyNumbersKeepTheirRowsAndTheLogItsFreeRows) {
    constexpr int kAhead = 12;
    {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        ride.Start();
        ASSERT_TRUE(f.Ui().passLog.OnExtend);
        for (int row = 1; row <= kAhead; ++row) {
            while (f.Ui().passLog.RowCount() <= row) f.Ui().passLog.OnExtend();
            ride.Type(0, row, std::to_string(100 + row));
        }
        for (int k = 1; k <= kAhead + 3; ++k) {
            ride.RunFor(300ms);
            const std::string time = ride.Pass();
            const int row = f.CurrentRide().NextRow() - 1;
            ASSERT_EQ(row, k);
            EXPECT_EQ(f.Ui().passLog.Cell(1, row), time);
            // Four free rows from the next pass's on, and every typed number inside the log.
            EXPECT_GE(f.Ui().passLog.RowCount(), f.CurrentRide().NextRow() + 4) << k;
            EXPECT_GT(f.Ui().passLog.RowCount(), kAhead) << k;
            for (int r = k + 1; r < f.CurrentRide().NextRow() + 4; ++r)
                EXPECT_TRUE(f.Ui().passLog.Cell(1, r).empty()) << r;
        }
        for (int row = 1; row <= kAhead; ++row) {
            EXPECT_EQ(f.Ui().passLog.Cell(0, row), std::to_string(100 + row));
            EXPECT_EQ(f.Ui().lapTable.Cell(0, row), std::to_string(100 + row));
        }
        // One typed further ahead than the passes went, then the program dies.
        while (f.Ui().passLog.RowCount() <= 30) f.Ui().passLog.OnExtend();
        ride.Type(0, 30, "77");
    }
    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    const MainForm& f = *fx.form;
    EXPECT_EQ(f.CurrentRide().NextRow(), kAhead + 4);
    EXPECT_GT(f.Ui().passLog.RowCount(), 30);
    EXPECT_EQ(f.Ui().passLog.Cell(0, 30), "77");
    for (int row = 1; row <= kAhead; ++row) EXPECT_EQ(f.Ui().passLog.Cell(0, row), std::to_string(100 + row));
}

}  // namespace
}  // namespace korvane
