#include "results/StandingsSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "results/LapTable.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The schedule on a lap table of its own, told of every change of it as the form tells it.
struct StandingsScheduleAlone : ::testing::Test {
    StandingsScheduleAlone() {
        table.CellChanged.Connect([this](int, int) { schedule.TableChanged(inRun); });
        table.ShapeChanged.Connect([this] { schedule.TableChanged(inRun); });
    }

    void RunFor(ui::Nanos span) {
        loop.RunUntil([] { return false; }, clock.Now() + span);
    }

    // Competitor `number` in row `row` with one lap of the given length: the shortest leads.
    void AddRider(int row, int number, Hundredths lap) {
        table.SetColCount(2);
        table.SetRowCount(std::max(table.RowCount(), row + 1));
        table.SetCell(1, 0, "Круг 1");
        table.SetCell(0, row, std::to_string(number));
        table.SetCell(1, row, FormatPassTime(lap));
    }
    // The leader of the standings the schedule keeps (0 for none).
    int Leader() const {
        const Standings::Competitor* leader = schedule.Current().Leader();
        return leader ? std::stoi(leader->number) : 0;
    }

    ui::SimClock clock;
    ui::EventLoop loop{clock};
    LapTable table{1, 2};
    bool inRun = false;
    int recomputes = 0;
    StandingsSchedule schedule{loop, table, [this] { ++recomputes; }};
};

// A pass at every detector tick: the standings are recomputed no more than four times a second, and
// what they show is never more than a quarter of a second behind the lap table.
TEST_F(StandingsScheduleAlone, DuringARunFollowTheTableAtMostFourTimesASecond) {
    inRun = true;
    for (int i = 1; i <= 30; ++i) {
        loop.Post([this, i] { AddRider(i, i, 6000 - i); });
        RunFor(100ms);
        // Change i - 2 came 200 ms before change i, and 300 ms before now.
        EXPECT_GE(Leader(), i - 2) << "after change " << i;
    }
    // Three seconds: a recompute at the first change, then one each 250 ms at most.
    EXPECT_LE(recomputes, 13);
    EXPECT_GE(recomputes, 11);
    RunFor(250ms);
    EXPECT_EQ(Leader(), 30);
    EXPECT_EQ(schedule.Current().competitors.size(), 30u);
}

// Outside a run the changes are the operator's: each burst is recomputed once, at once, however soon
// after the last recompute it comes.
TEST_F(StandingsScheduleAlone, OutsideARunEachBurstShowsAtOnceAndOnce) {
    for (int i = 1; i <= 5; ++i) {
        loop.Post([this, i] {
            for (int row = 1; row <= i; ++row) AddRider(row, row + 10 * i, 6000 - row);
        });
        const ui::Nanos posted = clock.Now();
        loop.ProcessMessages();
        EXPECT_EQ(clock.Now(), posted);
        EXPECT_EQ(recomputes, i) << "after burst " << i;
        EXPECT_EQ(Leader(), 11 * i) << "after burst " << i;
        RunFor(10ms);
    }
}

TEST_F(StandingsScheduleAlone, UnwatchedNothingIsRecomputedAndWatchedAgainTheyCatchUp) {
    schedule.SetWatched(false, inRun);
    AddRider(1, 7, 6000);
    loop.ProcessMessages();
    AddRider(2, 3, 5000);
    loop.ProcessMessages();
    EXPECT_EQ(recomputes, 0);
    EXPECT_EQ(Leader(), 0);

    schedule.SetWatched(true, inRun);
    loop.ProcessMessages();
    EXPECT_EQ(recomputes, 1);
    EXPECT_EQ(Leader(), 3);
    EXPECT_EQ(schedule.Current().competitors.size(), 2u);
}

// The recompute a schedule queued must not act on whatever schedule lives at its address once it is
// gone.
TEST(StandingsScheduleGone, AQueuedRecomputeDoesNothing) {
    ui::SimClock clock;
    ui::EventLoop loop(clock);
    LapTable table{2, 2};
    table.SetCell(0, 1, "7");
    table.SetCell(1, 1, "00:01:09:84");
    int recomputes = 0;
    alignas(StandingsSchedule) unsigned char place[sizeof(StandingsSchedule)];
    auto* gone = new (place) StandingsSchedule(loop, table, [&] { ++recomputes; });
    gone->TableChanged(false);
    gone->~StandingsSchedule();

    auto* next = new (place) StandingsSchedule(loop, table, [&] { ++recomputes; });
    loop.ProcessMessages();
    EXPECT_EQ(recomputes, 0);
    EXPECT_TRUE(next->Current().competitors.empty());
    next->~StandingsSchedule();
}

}  // namespace
}  // namespace korvane
