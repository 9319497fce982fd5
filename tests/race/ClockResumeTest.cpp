/*
 * Checks that the race clock neither loses nor invents time when a ride is paused and resumed or
 * when a handler blocks the event loop. ClockRun drives the whole form in simulated time and works
 * out how many counting ticks the running time is worth, while DisplayWatch hooks into the timers
 * and compares what the form shows with that count. Mismatches are collected during the run and
 * compared with an empty list at its end. Handlers are wrapped in layers, the latest outermost, so
 * the hooks have to be in place before the ride starts. The last suite drives two RaceClock
 * objects directly, without form or timers.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "race/ClockRun.h"
#include "race/RaceClock.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::ClockRun;
using test::HmsText;
using test::PassTextAfterTicks;

// GoogleTest puts this name into the full test name, so names within one suite must be unique and
// made of letters, digits and underscores.
template <class Case>
std::string RowName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Checks the displays against the running time whenever something reads or shows them: after every
// display tick and every one-second tick, and before every detector tick (which takes the pass time).
struct DisplayWatch {
    // The new handlers hold this object's address and call the handlers they replace, so the watch
    // must stay in place, and alive, for as long as the loop runs.
    DisplayWatch(ClockRun& run, int rideMinutes) : run(run), rideSeconds(rideMinutes * 60) {
        MainForm& f = run.f;
        auto display = f.Ui().displayTick.OnTimer;
        f.Ui().displayTick.OnTimer = [this, display] {
            display();
            Check("display tick", test::DueAt(this->run.f.Ui().displayTick), true);
        };
        auto detector = f.Ui().detectorTick.OnTimer;
        f.Ui().detectorTick.OnTimer = [this, detector] {
            Check("detector tick", test::DueAt(this->run.f.Ui().detectorTick), true);
            detector();
        };
        auto second = f.Ui().secondTick.OnTimer;
        f.Ui().secondTick.OnTimer = [this, second] {
            // Read before the handler runs, because the handler can end the ride and stop this
            // timer.
            const ui::Nanos due = test::DueAt(this->run.f.Ui().secondTick);
            second();
            // The one-second tick comes with the counting tick that completes a second.
            if (this->run.TicksAt(due) % 64 != 0)
                Fault("one-second tick", due, "between two counted seconds");
            Check("one-second tick", due, false);
        };
    }

    // Judges by the moment the tick was due, not the moment it ran, so a tick served late after a
    // stall is still held to the time it stands for.
    void Check(const char* who, ui::Nanos at, bool withHundredths) {
        const std::int64_t ticks = run.TicksAt(at);
        const MainForm& f = run.f;
        const std::string pass =
            withHundredths ? FormatPassTime(f.Clock().ShownTime()) : f.Ui().elapsedLabel.Caption();
        // The label has no hundredths, so the expected text is cut to the length of the shown one.
        // After 100 ticks it is "00:00:01:56" (36 ticks over, 36 * 156 / 100 = 56), or "00:00:01"
        // for the label.
        const std::string expected = PassTextAfterTicks(ticks).substr(0, pass.size());
        if (pass != expected) Fault(who, at, "shows " + pass + " for " + expected);
        // The time left is compared only once a first whole second, 64 ticks, has been counted.
        if (ticks >= 64 && f.Ui().remainingLabel.Caption() != HmsText(rideSeconds - ticks / 64))
            Fault(who, at,
                  "shows " + f.Ui().remainingLabel.Caption() + " left for " +
                      HmsText(rideSeconds - ticks / 64));
    }

    // Keeps the first ten mismatches, since a clock that has gone wrong may be wrong at every
    // later tick too.
    void Fault(const char* who, ui::Nanos at, const std::string& what) {
        if (faults.size() < 10)
            faults.push_back(std::string(who) + " at " + std::to_string(at.count()) + " ns " + what);
    }

    ClockRun& run;
    int rideSeconds;
    std::vector<std::string> faults;
};

// Everything the clock shows and counts, to compare before and after a pause.
struct Frozen {
    // Copies the values out of the form, so a snapshot stays as it was while the form runs on.
    explicit Frozen(const MainForm& f)
        : texts{f.Ui().elapsedLabel.Caption(), f.Ui().remainingLabel.Caption(),
                f.Ui().elapsedHundredthsLabel.Caption(), f.Ui().remainingHundredthsLabel.Caption()},
          progress(f.Ui().rideProgress.Position()),
          counted(f.Clock().State()) {}
    bool operator==(const Frozen&) const = default;

    std::vector<std::string> texts;
    int progress;
    RaceClock::Counters counted;
};

struct ResumeCase {
    const char* name;
    // Each pair is the milliseconds run before a Stop and the milliseconds paused after it; an
    // empty list means the ride is never stopped.
    std::vector<std::pair<int, int>> runThenPauseMs;
    int thenRunMs;
};

// GoogleTest finds this by argument lookup and prints the name in messages instead of the raw
// bytes of the struct.
void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.name;
}

class Resumes : public ::testing::TestWithParam<ResumeCase> {};

// Stop freezes the count at the last tick served, so the part of a tick already begun is dropped.
// Running for 370 ms, 23.68 ticks, therefore adds 23, and the expected values come from that tick
// count rather than from the milliseconds.
TEST_P(Resumes, ContinueFromTheStoppedValuesAndKeepThePassTimeTrue) {
    const ResumeCase& c = GetParam();
    ClockRun run;
    DisplayWatch watch(run, 60);
    MainForm& f = run.f;
    run.Start("60");
    for (const auto& [runMs, pauseMs] : c.runThenPauseMs) {
        run.RunFor(std::chrono::milliseconds(runMs));
        run.Stop();
        const Frozen stopped(f);
        run.RunFor(std::chrono::milliseconds(pauseMs));
        ASSERT_TRUE(Frozen(f) == stopped);
        run.Start();
        // Pressing Start must change nothing by itself; the values move on only with the ticks
        // that follow.
        ASSERT_TRUE(Frozen(f) == stopped);
        EXPECT_FALSE(f.Run().Paused());
    }
    run.RunFor(std::chrono::milliseconds(c.thenRunMs));
    EXPECT_EQ(watch.faults, std::vector<std::string>{});
    // For MidSecond the runs of 2500 and 5000 ms make 160 + 320 = 480 ticks, so 7 whole seconds:
    // "00:00:07" elapsed and "00:59:53" left.
    const std::int64_t seconds = run.TicksAt(run.fx.clock.Now()) / 64;
    const RaceClock::Counters& counted = f.Clock().State();
    EXPECT_EQ(counted.elapsedHour * 3600 + counted.elapsedMin * 60 + counted.elapsedSec, seconds);
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), HmsText(seconds));
    EXPECT_EQ(f.Ui().remainingLabel.Caption(), HmsText(3600 - seconds));
    EXPECT_EQ(f.Ui().rideProgress.Position(), seconds);
}

// The pauses fall around the edges of a second: 2999 ms stops at tick 191, one short of the third
// second, and 3000 ms at tick 192. ManyShortRuns includes runs of 15 ms and 1 ms, which are
// shorter than a tick and add nothing; its runs total 4167 ticks, or 65 seconds.
INSTANTIATE_TEST_SUITE_P(RaceClock, Resumes,
                         ::testing::Values(ResumeCase{"Uninterrupted", {}, 65000},
                                           ResumeCase{"MidSecond", {{2500, 7300}}, 5000},
                                           ResumeCase{"BeforeTheLastTickOfASecond", {{2999, 1000}}, 3000},
                                           ResumeCase{"RightAfterACountedSecond", {{3000, 400}}, 3000},
                                           ResumeCase{"BeforeTheFirstCountedSecond", {{400, 2000}}, 3000},
                                           ResumeCase{"AcrossTheMinute", {{59700, 1500}}, 3000},
                                           ResumeCase{"ManyShortRuns",
                                                      {{370, 200},
                                                       {370, 200},
                                                       {370, 200},
                                                       {370, 200},
                                                       {370, 200},
                                                       {370, 200},
                                                       {910, 33},
                                                       {15, 15},
                                                       {1, 1},
                                                       {640, 5000},
                                                       {57123, 10}},
                                                      4321}),
                         RowName<ResumeCase>);

// Resumes a one-minute ride that has already run out. The clock stops itself only in the
// one-second tick, so it counts one more second first: 60 s ridden, 30 s paused and 1 s more give
// a stop at 91 s.
TEST(RaceClock, AResumeAfterTheRideEndedIsStoppedByItsFirstOneSecondTick) {
    ClockRun run;
    MainForm& f = run.f;
    run.Start("1");
    run.RunToEnd(70s);
    ASSERT_EQ(run.stoppedAt, 60s);
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:01:00");
    EXPECT_EQ(f.Ui().remainingLabel.Caption(), "00:00:00");
    EXPECT_EQ(f.Ui().rideProgress.Position(), 60);
    run.RunFor(30s);
    run.Start();
    run.RunFor(999ms);
    EXPECT_TRUE(f.Ui().secondTick.Enabled());
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:01:00");
    run.RunFor(1ms);
    EXPECT_EQ(run.stoppedAt, 91s);
    EXPECT_FALSE(f.Ui().secondTick.Enabled() || f.Ui().countingTick.Enabled());
    EXPECT_TRUE(f.Run().Paused());
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:01:01");
    // The hour being counted down has run out, so the countdown goes below zero hours.
    EXPECT_EQ(f.Ui().remainingLabel.Caption(), "0-1:59:59");
    // Stepped past its maximum, the bar starts over.
    EXPECT_EQ(f.Ui().rideProgress.Position(), 1);
}

struct StallCase {
    const char* name;
    const char* handler;  // the timer whose handler blocks, or "posted" for a posted message
    // In simulated time: a posted message blocks at this moment, a timer's handler on its first
    // call at or after it.
    int atMs;
    int stallMs;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class Stalls : public ::testing::TestWithParam<StallCase> {};

// A blocked loop serves ticks late, but each must still be served and stand for its own moment.
// The ride must end with the same displays and the same number of ticks as one without a stall.
TEST_P(Stalls, LoseNoCountedTime) {
    const StallCase& c = GetParam();
    ClockRun run;
    DisplayWatch watch(run, 2);
    MainForm& f = run.f;
    const ui::Nanos at = std::chrono::milliseconds(c.atMs);
    const ui::Nanos stall = std::chrono::milliseconds(c.stallMs);
    bool stalled = false;
    // Blocks once only; later calls return at once.
    auto block = [&] {
        if (stalled || run.fx.clock.Now() < at) return;
        stalled = true;
        run.fx.clock.Stall(stall);
    };
    const std::string handler = c.handler;
    if (handler == "posted") {
        run.fx.loop.PostAt(at, block);
    } else {
        ui::Timer* timers[] = {&f.Ui().countingTick, &f.Ui().secondTick, &f.Ui().displayTick,
                               &f.Ui().detectorTick};
        for (ui::Timer* t : timers) {
            if (t->Name() != handler) continue;
            auto inner = t->OnTimer;
            // The block comes after the real handler and the watch's check, so that tick itself is
            // on time and the ones falling due meanwhile are late.
            t->OnTimer = [inner, block] {
                inner();
                block();
            };
        }
    }
    // Counts the calls of the handler, to show that late ticks are served one by one and not
    // merged.
    int counting = 0;
    auto count = f.Ui().countingTick.OnTimer;
    f.Ui().countingTick.OnTimer = [&, count] {
        ++counting;
        count();
    };

    run.Start("2");
    run.RunToEnd(200s);

    // Also catches a handler name that matches no timer, which would otherwise let the case pass
    // without a stall.
    EXPECT_TRUE(stalled);
    EXPECT_EQ(watch.faults, std::vector<std::string>{});
    // Stops the test on a wrong count, since the loop below indexes 120 entries.
    ASSERT_EQ(run.shown.size(), 120u);
    for (int k = 1; k <= 120; ++k) {
        const ClockRun::Shown& s = run.shown[k - 1];
        // Only the due time is compared; the time a tick actually ran may be later after a stall.
        EXPECT_EQ(s.due, std::chrono::seconds(k)) << k;
        EXPECT_EQ(s.elapsed, HmsText(k)) << k;
        EXPECT_EQ(s.remaining, HmsText(120 - k)) << k;
    }
    // 120 seconds of 64 ticks make 7680 calls, with none added after the end even when the stall
    // reaches past it.
    EXPECT_EQ(counting, 120 * 64);
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:02:00");
    EXPECT_EQ(f.Clock().State().hundredths, 0.0);
}

// 700 ms covers more than 44 counting ticks. The last case blocks from about 58.5 s to 61.7 s, so
// the ticks for seconds 59, 60 and 61 all fall due during one stall.
INSTANTIATE_TEST_SUITE_P(RaceClock, Stalls,
                         ::testing::Values(StallCase{"DetectorTick", "detectorTick", 10050, 700},
                                           StallCase{"DisplayTickOverASecond", "displayTick", 20500, 700},
                                           StallCase{"CountingTickOverTheMinute", "countingTick", 59600, 700},
                                           StallCase{"OneSecondTick", "secondTick", 30000, 700},
                                           StallCase{"PostedMessage", "posted", 45200, 700},
                                           StallCase{"OverTheEnd", "displayTick", 119500, 700},
                                           StallCase{"OverThreeSecondsAcrossTheMinute", "detectorTick", 58500,
                                                     3200}),
                         RowName<StallCase>);

// The clock alone, stopped after `ticks` counting ticks and brought back from its state as the journal
// keeps it: the one-second tick, put on the counting tick that completes the second, shows the same
// second at the same tick as a clock that never stopped.
class ResumedClockAlone : public ::testing::TestWithParam<int> {};

TEST_P(ResumedClockAlone, CompletesTheSecondOnTheSameTickAsAnUnbrokenClock) {
    const int ticks = GetParam();
    RaceClock unbroken;
    unbroken.SetRideMinutes(60);
    unbroken.PrepareCountdown(false);
    // Ticks as a run serves them: a counted second is followed by the one-second tick.
    const auto run = [](RaceClock& clock, int count) {
        // OnCountingTick returns true on the tick that completes a second, and OnSecondTick has to
        // follow before the next counting tick.
        for (int t = 0; t < count; ++t)
            if (clock.OnCountingTick()) clock.OnSecondTick();
    };
    RaceClock resumed = unbroken;
    run(resumed, ticks);
    const RaceClock::Counters kept = resumed.State();
    // A fresh object makes sure that only the kept counters and the ride length carry over.
    resumed = RaceClock();
    resumed.SetRideMinutes(60);
    resumed.Restore(kept);
    resumed.PrepareCountdown(true);
    run(unbroken, ticks);
    for (int second = 0; second < 3; ++second) {
        const int toGo = resumed.TicksToCompleteSecond();
        // Only the first second is shortened by the ticks already counted. With 65 ticks, one is
        // left over, so 63 remain, then 64 for each later second.
        ASSERT_EQ(toGo, 64 - (second == 0 ? ticks % 64 : 0)) << second;
        for (int t = 1; t <= toGo; ++t) {
            ASSERT_EQ(resumed.OnCountingTick(), t == toGo) << second << " " << t;
            ASSERT_EQ(unbroken.OnCountingTick(), t == toGo) << second << " " << t;
        }
        const RaceClock::Second shown = resumed.OnSecondTick();
        const RaceClock::Second want = unbroken.OnSecondTick();
        EXPECT_EQ(shown.elapsed, want.elapsed);
        // The second about to be shown: 65 ticks give 65 / 64 + 1 = 2, so "00:00:02" elapsed and
        // "00:59:58" left.
        const int seconds = ticks / 64 + 1 + second;
        EXPECT_EQ(shown.elapsed, HmsText(seconds));
        EXPECT_EQ(shown.remaining, HmsText(3600 - seconds));
        EXPECT_EQ(shown.remaining, want.remaining);
        EXPECT_EQ(resumed.State(), unbroken.State());
    }
}

// Covers a clock with no ticks, both sides of a half and of a whole second, and 3816 ticks, where
// the next second completed, 24 ticks on, is the sixtieth and carries into the minutes.
INSTANTIATE_TEST_SUITE_P(RaceClockAlone, ResumedClockAlone,
                         ::testing::Values(0, 1, 31, 32, 63, 64, 65, 64 * 59 + 40));

}  // namespace
}  // namespace korvane
