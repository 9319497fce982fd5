#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "support/FormFixture.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The lap table as a live placement leaves it after the given passes of one competitor.
void PlaceLaps(MainForm& f, int row, const std::string& number, const std::vector<std::string>& times) {
    LapTable& t = f.Laps();
    if (t.RowCount() < row + 1) t.SetRowCount(row + 1);
    if (t.ColCount() < static_cast<int>(times.size()) + 1) t.SetColCount(static_cast<int>(times.size()) + 1);
    t.SetCell(0, row, number);
    for (std::size_t k = 0; k < times.size(); ++k) {
        t.SetCell(static_cast<int>(k) + 1, 0, "Круг " + std::to_string(k + 1));
        t.SetCell(static_cast<int>(k) + 1, row, times[k]);
    }
}

struct InformationGroup : ::testing::Test {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    int recomputes = 0;

    void SetUp() override {
        f.StandingsChanged().Connect([this] { ++recomputes; });
        fx.loop.ProcessMessages();
    }
};

// One change of the lap table, or of the race, and what the information group shows after it.
struct Step {
    const char* what;
    std::function<void(MainForm&)> change;
    const char* bestTime;
    const char* bestRider;
    const char* leader;
    std::size_t competitors;
};

// Applied in order: each step starts from the table the one before left.
const std::vector<Step> kRace = {
    {"no race", [](MainForm&) {}, "—", "", "Лидер номер: —", 0},
    // A competitor typed ahead in a Refresh, with no time yet, is no leader.
    {"typed ahead", [](MainForm& f) { PlaceLaps(f, 1, "5", {""}); }, "—", "", "Лидер номер: —", 1},
    {"first lap", [](MainForm& f) { PlaceLaps(f, 1, "7", {"00:01:09:84"}); }, "00:01:09:84", "№ 7",
     "Лидер номер: 7", 1},
    {"faster rider", [](MainForm& f) { PlaceLaps(f, 2, "3", {"00:01:05:32"}); }, "00:01:05:32", "№ 3",
     "Лидер номер: 3", 2},
    // The leader and the best lap's rider part: 7 leads on laps, 3 keeps the best lap.
    {"second lap",
     [](MainForm& f) {
         PlaceLaps(f, 1, "7", {"00:01:09:84", "00:02:20:47"});
     },
     "00:01:05:32", "№ 3", "Лидер номер: 7", 2},
    {"corrected by hand", [](MainForm& f) { f.Laps().SetCell(2, 1, "00:02:10:00"); }, "00:01:00:16", "№ 7",
     "Лидер номер: 7", 2},
    {"reset", [](MainForm& f) { f.Ui().resetButton.Click(); }, "—", "", "Лидер номер: —", 0},
    {"after the reset", [](MainForm& f) { PlaceLaps(f, 1, "9", {"00:00:58:00"}); }, "00:00:58:00", "№ 9",
     "Лидер номер: 9", 1},
    // A change of the ride length resets the race as well.
    {"ride length", [](MainForm& f) { f.Ui().rideLengthEdit.SetText("45"); }, "—", "", "Лидер номер: —", 0},
};

TEST_F(InformationGroup, FollowsTheLapTableAndShowsNothingWithoutALap) {
    for (const Step& step : kRace) {
        SCOPED_TRACE(step.what);
        step.change(f);
        fx.loop.ProcessMessages();
        EXPECT_EQ(f.Ui().bestLapLabel.Caption(), step.bestTime);
        EXPECT_EQ(f.Ui().leaderLabel.Caption(), step.bestRider);
        EXPECT_EQ(f.Ui().leaderCaption.Caption(), step.leader);
        EXPECT_EQ(f.CurrentStandings().competitors.size(), step.competitors);
    }
}

TEST_F(InformationGroup, RecomputesOnceForABurstOfChanges) {
    const int before = recomputes;
    const int riders = 10000;
    // As a Refresh does inside one handler: every cell written one by one.
    fx.loop.Post([&] {
        LapTable& t = f.Laps();
        t.SetColCount(3);
        t.SetCell(1, 0, "Круг 1");
        t.SetCell(2, 0, "Круг 2");
        for (int r = 1; r <= riders; ++r) {
            t.SetRowCount(r + 1);
            t.SetCell(0, r, std::to_string(r));
            t.SetCell(1, r, FormatPassTime(6000 + r));
            t.SetCell(2, r, FormatPassTime(12000 + 2 * r));
        }
    });
    fx.loop.ProcessMessages();
    EXPECT_EQ(recomputes, before + 1);
    ASSERT_EQ(f.CurrentStandings().competitors.size(), static_cast<std::size_t>(riders));
    EXPECT_EQ(f.Ui().leaderCaption.Caption(), "Лидер номер: 1");
    EXPECT_EQ(f.Ui().bestLapLabel.Caption(), "00:01:00:01");
    EXPECT_EQ(f.Ui().leaderLabel.Caption(), "№ 1");
    EXPECT_EQ(f.CurrentStandings().competitors.back().number, std::to_string(riders));
}

TEST_F(InformationGroup, ResetInTheSameBurstLeavesTheFormTexts) {
    fx.loop.Post([&] {
        PlaceLaps(f, 1, "7", {"00:01:09:84"});
        f.Ui().resetButton.Click();
    });
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Ui().leaderLabel.Caption(), "");
    EXPECT_EQ(f.Ui().bestLapLabel.Caption(), "—");
    EXPECT_EQ(f.Ui().leaderCaption.Caption(), "Лидер номер: —");
}

// The recompute a form queued must not act on whatever form lives at its address once it is gone.
TEST(StandingsUpdate, AQueuedRecomputeOutlivingTheFormDoesNothing) {
    test::FormFixture fx(",", false);
    fx.form.reset();
    alignas(MainForm) unsigned char place[sizeof(MainForm)];
    const FormEnv env{fx.loop, fx.dialogs, fx.device};
    auto* gone = new (place) MainForm(env);
    gone->Laps().SetCell(0, 1, "7");
    gone->Laps().SetCell(1, 1, "00:01:09:84");
    gone->~MainForm();

    auto* next = new (place) MainForm(env);
    int recomputes = 0;
    next->StandingsChanged().Connect([&] { ++recomputes; });
    fx.loop.ProcessMessages();
    EXPECT_EQ(recomputes, 0);
    EXPECT_EQ(next->Ui().leaderCaption.Caption(), "Лидер номер: —");
    next->~MainForm();
}

// The form tells its standings schedule of every change of the lap table, and that a run is being
// timed while the detector ticks.
struct FormStandingsSchedule : ::testing::Test {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    int recomputes = 0;

    void SetUp() override {
        f.StandingsChanged().Connect([this] { ++recomputes; });
        fx.loop.ProcessMessages();
    }

    // Competitor `number` in row `row` with one lap of the given length: the shortest leads.
    void AddRider(int row, int number, Hundredths lap) {
        LapTable& t = f.Laps();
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
TEST_F(FormStandingsSchedule, DuringARunFollowTheTableAtMostFourTimesASecond) {
    f.Ui().startButton.Click();
    fx.loop.ProcessMessages();
    ASSERT_TRUE(f.Ui().detectorTick.Enabled());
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

TEST_F(FormStandingsSchedule, UnwatchedNothingIsRecomputedAndWatchedAgainTheyCatchUp) {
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
