#include <gtest/gtest.h>

#include <string>

#include "support/FormFixture.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

struct StandingsSchedule : ::testing::Test {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    int recomputes = 0;

    void SetUp() override {
        f.StandingsChanged.Connect([this] { ++recomputes; });
        fx.loop.ProcessMessages();
    }

    // Competitor `number` in row `row` with one lap of the given length: the shortest leads.
    void AddRider(int row, int number, Hundredths lap) {
        ui::StringGrid& t = f.lapTable;
        t.SetColCount(2);
        t.SetRowCount(std::max(t.RowCount(), row + 1));
        t.SetCell(1, 0, "Круг 1");
        t.SetCell(0, row, std::to_string(number));
        t.SetCell(1, row, FormatPassTime(lap));
    }
    // The leader the window shows (0 for none). The labels' texts are the information group's concern.
    int Leader() const {
        const Standings::Competitor* leader = f.CurrentStandings().Leader();
        return leader ? std::stoi(leader->number) : 0;
    }
};

// A pass at every detector tick: the standings are recomputed no more than four times a second, and
// what they show is never more than a quarter of a second behind the lap table.
TEST_F(StandingsSchedule, DuringARunFollowTheTableAtMostFourTimesASecond) {
    f.startButton.Click();
    fx.loop.ProcessMessages();
    ASSERT_TRUE(f.detectorTick.Enabled());
    const int before = recomputes;
    for (int i = 1; i <= 30; ++i) {
        fx.loop.Post([this, i] { AddRider(i, i, 6000 - i); });
        fx.RunFor(100ms);
        // Change i - 2 came 200 ms before change i, and 300 ms before now.
        EXPECT_GE(Leader(), i - 2) << "after change " << i;
    }
    // Three seconds: a recompute at the first change, then one each 250 ms at most.
    EXPECT_LE(recomputes - before, 13);
    EXPECT_GE(recomputes - before, 11);
    fx.RunFor(250ms);
    EXPECT_EQ(Leader(), 30);
    EXPECT_EQ(f.CurrentStandings().competitors.size(), 30u);
}

TEST_F(StandingsSchedule, UnwatchedNothingIsRecomputedAndWatchedAgainTheyCatchUp) {
    f.SetStandingsWatched(false);
    const int before = recomputes;
    AddRider(1, 7, 6000);
    fx.loop.ProcessMessages();
    AddRider(2, 3, 5000);
    fx.loop.ProcessMessages();
    EXPECT_EQ(recomputes, before);
    EXPECT_EQ(Leader(), 0);

    f.SetStandingsWatched(true);
    fx.loop.ProcessMessages();
    EXPECT_EQ(recomputes, before + 1);
    EXPECT_EQ(Leader(), 3);
    EXPECT_EQ(f.CurrentStandings().competitors.size(), 2u);
}

}  // namespace
}  // namespace korvane
