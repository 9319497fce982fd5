/*
 * Checks that the leader's number in Label17 and the best lap in Label18 follow the lap table in
 * StringGrid2, and go back to the form's own texts, "12" and "00:00:00:00", when the table is
 * reset. A cell write does not reach the labels at once but through a recompute queued on the
 * event loop, so the tests write cells, call ProcessMessages and then read the labels. Changes
 * made within one handler share a single recompute, counted through StandingsChanged.
 */
#include <gtest/gtest.h>

#include "support/FormFixture.h"

namespace korvane {
namespace {

// The lap table as a live placement leaves it after the given passes of one competitor.
void PlaceLaps(TForm1& f, int row, const std::string& number, const std::vector<std::string>& times) {
    ui::StringGrid& t = f.StringGrid2;
    // The grid is grown here but never shrunk, so rows from earlier calls stay. Row 0 holds the
    // lap headings and column 0 the numbers, hence the + 1 on both sizes.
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
    TForm1& f = *fx.form;
    int recomputes = 0;

    void SetUp() override {
        f.StandingsChanged.Connect([this] { ++recomputes; });
        // Runs anything queued so far, so that a test body starts from settled labels and a
        // settled count.
        fx.loop.ProcessMessages();
    }
};

TEST_F(InformationGroup, ShowsTheFormTextsUntilTheFirstLap) {
    EXPECT_EQ(f.Label17.Caption(), "12");
    EXPECT_EQ(f.Label18.Caption(), "00:00:00:00");
    // A competitor typed ahead in a Refresh, with no time yet, is no leader.
    PlaceLaps(f, 1, "5", {""});
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Label17.Caption(), "12");
    EXPECT_EQ(f.Label18.Caption(), "00:00:00:00");
}

TEST_F(InformationGroup, FollowsTheLapTableAndReturnsToTheFormTextsAfterReset) {
    PlaceLaps(f, 1, "7", {"00:01:09:84"});
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Label17.Caption(), "7");
    EXPECT_EQ(f.Label18.Caption(), "00:01:09:84");

    PlaceLaps(f, 2, "3", {"00:01:05:32"});
    fx.loop.ProcessMessages();
    // With one lap each, 65.32 s beats 69.84 s.
    EXPECT_EQ(f.Label17.Caption(), "3");
    EXPECT_EQ(f.Label18.Caption(), "00:01:05:32");

    // A second lap puts 7 ahead again; the best lap stays with 3.
    PlaceLaps(f, 1, "7", {"00:01:09:84", "00:02:20:47"});
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Label17.Caption(), "7");
    // Cells hold times from the Start, so 7's second lap took 140.47 - 69.84 = 70.63 s, slower
    // than 65.32 s.
    EXPECT_EQ(f.Label18.Caption(), "00:01:05:32");

    // The operator corrects a time by hand.
    f.StringGrid2.SetCell(2, 1, "00:02:10:00");
    fx.loop.ProcessMessages();
    // The corrected lap is 130.00 - 69.84 = 60.16 s, now the shortest.
    EXPECT_EQ(f.Label18.Caption(), "00:01:00:16");
    EXPECT_EQ(f.CurrentStandings().competitors.size(), 2u);

    f.Button3.Click();
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Label17.Caption(), "12");
    EXPECT_EQ(f.Label18.Caption(), "00:00:00:00");
    EXPECT_TRUE(f.CurrentStandings().competitors.empty());

    // A change of the ride length resets the race as well.
    PlaceLaps(f, 1, "9", {"00:00:58:00"});
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Label17.Caption(), "9");
    f.Edit1.SetText("45");
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Label17.Caption(), "12");
    EXPECT_EQ(f.Label18.Caption(), "00:00:00:00");
}

TEST_F(InformationGroup, RecomputesOnceForABurstOfChanges) {
    const int before = recomputes;
    const int riders = 10000;
    // As a Refresh does inside one handler: every cell written one by one.
    fx.loop.Post([&] {
        ui::StringGrid& t = f.StringGrid2;
        t.SetColCount(3);
        t.SetCell(1, 0, "Круг 1");
        t.SetCell(2, 0, "Круг 2");
        for (int r = 1; r <= riders; ++r) {
            t.SetRowCount(r + 1);
            t.SetCell(0, r, std::to_string(r));
            t.SetCell(1, r, FormatPassTime(6000 + r));
            // Both laps of rider r take 6000 + r hundredths, so rider 1 leads with a best lap of
            // 60.01 s.
            t.SetCell(2, r, FormatPassTime(12000 + 2 * r));
        }
    });
    fx.loop.ProcessMessages();
    EXPECT_EQ(recomputes, before + 1);
    ASSERT_EQ(f.CurrentStandings().competitors.size(), static_cast<std::size_t>(riders));
    EXPECT_EQ(f.Label17.Caption(), "1");
    EXPECT_EQ(f.Label18.Caption(), "00:01:00:01");
    EXPECT_EQ(f.CurrentStandings().competitors.back().number, std::to_string(riders));
}

// The recompute runs after the handler has ended, so it sees the table as the reset left it and
// not the lap placed just before.
TEST_F(InformationGroup, ResetInTheSameBurstLeavesTheFormTexts) {
    fx.loop.Post([&] {
        PlaceLaps(f, 1, "7", {"00:01:09:84"});
        f.Button3.Click();
    });
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Label17.Caption(), "12");
    EXPECT_EQ(f.Label18.Caption(), "00:00:00:00");
}

TEST(StandingsUpdate, AQueuedRecomputeOutlivingTheFormDoesNothing) {
    test::FormFixture fx;
    fx.form->StringGrid2.SetCell(0, 1, "7");
    // The recompute queued by the write above is still waiting here; the loop belongs to the
    // fixture and outlives the form.
    fx.form.reset();
    fx.loop.ProcessMessages();
    EXPECT_FALSE(fx.loop.NextEventTime().has_value());
}

}  // namespace
}  // namespace korvane
