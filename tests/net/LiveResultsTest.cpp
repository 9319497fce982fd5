/*
 * Checks how race state is handed from the form's loop to listeners as shared snapshots. The first
 * two tests drive LiveResults directly: publishing puts a new current snapshot in place, while a
 * reader keeps the one it already took. The fixture tests then run a whole form through RideDriver
 * and look at what its clock, its passes and Stop leave in that snapshot. Publishing from the form
 * is off until it is switched on, so the listening test does that before it starts the ride.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/RideDriver.h"
#include "net/LiveResults.h"
#include "ride/StartList.h"
#include "support/FormFixture.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(LiveResults, APublishedSnapshotNeverChanges) {
    LiveResults live;
    int told = 0;
    live.SetListener([&] { ++told; });
    live.PublishClock({"00:00:01", "00:59:59", true, 60});
    // Holding this pointer across the next publish is the point of the test: the old snapshot must
    // stay alive and keep its values.
    const std::shared_ptr<const RaceSnapshot> first = live.Current();
    RaceSnapshot::Results results;
    results.lapTable = {{"Участник №", "Круг 1"}, {"12", "00:00:01:50"}};
    live.PublishResults(results, {"00:00:02", "00:59:58", true, 60});
    EXPECT_EQ(first->version, 1u);
    EXPECT_EQ(first->clock.elapsed, "00:00:01");
    EXPECT_TRUE(first->results->lapTable.empty());
    const std::shared_ptr<const RaceSnapshot> second = live.Current();
    EXPECT_EQ(second->version, 2u);
    // The two counters run apart: the clock publish raised only version, so the first results
    // arrive as version 2 but resultsVersion 1.
    EXPECT_EQ(second->resultsVersion, 1u);
    EXPECT_EQ(second->results->lapTable, results.lapTable);
    // The clock alone keeps the results it had, and the same clock again is no news.
    live.PublishClock({"00:00:03", "00:59:57", true, 60});
    live.PublishClock({"00:00:03", "00:59:57", true, 60});
    EXPECT_EQ(live.Current()->version, 3u);
    // Compares the pointers, not the tables: a clock publish must share the earlier results
    // instead of copying them.
    EXPECT_EQ(live.Current()->results, second->results);
    // Clock, results, changed clock: three calls, and none for the repeated clock.
    EXPECT_EQ(told, 3);
}

// A reader on another thread always finds a whole snapshot while the loop publishes.
TEST(LiveResults, ReadersOnAnotherThreadSeeWholeSnapshots) {
    LiveResults live;
    live.SetListener([] {});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const std::shared_ptr<const RaceSnapshot> s = live.Current();
            const std::size_t rows = s->results->lapTable.size();
            // Publish number i carries i % 50 rows, so the 73rd must show 23. Any other count
            // means the table and its version came from different publishes. Before the first
            // publish both sides are 0.
            if (rows != s->resultsVersion % 50) torn.fetch_add(1);
        }
    });
    for (int i = 1; i <= 2000; ++i) {
        RaceSnapshot::Results results;
        results.lapTable.resize(static_cast<std::size_t>(i % 50), {"x"});
        live.PublishResults(std::move(results), {});
    }
    // The reader loops until this flag is set, so it must come before the join.
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

struct FormPublishes : ::testing::Test {
    test::FormFixture fx;
    // Must stay declared after fx, because members are initialised in order and this one
    // dereferences fx.form.
    MainForm& f = *fx.form;
    int told = 0;
};

// Nobody listening, the loop copies nothing.
TEST_F(FormPublishes, NothingWhileNoOneListens) {
    test::RideDriver ride(fx);
    ride.Type(0, 1, "12");
    ride.Start();
    ride.Pass();
    ride.RunFor(2s);
    // The first publish would make this 1, so 0 shows that nothing was published at all.
    EXPECT_EQ(f.Live().Current()->version, 0u);
}

// Listening, each second of the clock and each recompute of the standings reach the snapshot, and
// Stop says the ride no longer runs.
TEST_F(FormPublishes, TheClockAndEveryPassWhileListened) {
    f.Live().SetListener([this] { ++told; });
    f.PublishLiveResults(true);
    StartList riders;
    riders.Set({"Ж5", "Жукова Анна", ""});
    f.SetStartList(riders, false);
    test::RideDriver ride(fx);
    ride.Type(0, 1, "12");
    // Type takes column then row, while the snapshot's lapTable is indexed by row first: this
    // number is found again at lapTable[2][0].
    ride.Type(0, 2, "Ж5");
    ride.Start();
    ride.RunFor(1500ms);
    // A second and a half of riding shows as one: only whole seconds count.
    EXPECT_EQ(f.Live().Current()->clock.elapsed, "00:00:01");
    EXPECT_TRUE(f.Live().Current()->clock.running);
    const std::string first = ride.Pass();
    const std::string second = ride.Pass();
    ride.RunFor(500ms);
    const std::shared_ptr<const RaceSnapshot> now = f.Live().Current();
    ASSERT_EQ(now->results->standings.competitors.size(), 2u);
    EXPECT_EQ(now->results->standings.competitors[0].number, "12");
    EXPECT_EQ(now->results->standings.competitors[1].number, "Ж5");
    // Named from the start list; each lap measured from its sound, so no mark.
    EXPECT_EQ(now->results->standings.competitors[1].name, "Жукова Анна");
    // Rider 12 is not in the start list, so the name stays empty.
    EXPECT_EQ(now->results->standings.competitors[0].name, "");
    EXPECT_TRUE(now->results->standings.competitors[1].bestLapExactMeasured);
    ASSERT_EQ(now->results->lapTable.size(), 3u);
    EXPECT_EQ(now->results->lapTable[0][0], "Участник №");
    EXPECT_EQ(now->results->lapTable[1], (std::vector<std::string>{"12", first}));
    EXPECT_EQ(now->results->lapTable[2], (std::vector<std::string>{"Ж5", second}));
    EXPECT_EQ(now->clock.elapsed, f.Ui().elapsedLabel.Caption());
    const int before = told;
    ride.Stop();
    EXPECT_FALSE(f.Live().Current()->clock.running);
    // Stop must reach the listener as one publish, not as separate ones for clock and results.
    EXPECT_EQ(told, before + 1);
}

}  // namespace
}  // namespace korvane
