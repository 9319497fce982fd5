/*
 * Checks the race clock at two levels: through the main form with its timers, labels and progress
 * bar, and as a bare RaceClock ticked by hand. ClockRun starts a ride on the form and records what
 * is shown at the one-second ticks; RideRecord keeps those records so that parameterised cases can
 * share one run per length. ClockAlone drives the bare clock, which needs 64 counting ticks before
 * a one-second tick. Expected clock texts come from HmsText, expected hundredths from the integer
 * formula n * 156 / 100. Further tests cover resumes, resets, restored counters, tick deadlines
 * and refused ride lengths.
 */
#include "race/RaceClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "race/ClockRun.h"
#include "race/TimeText.h"
#include "support/FakeDialogs.h"
#include "ui/Controls.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::ClockRun;
using test::HmsText;

// GoogleTest appends this string to the test's name, so a row's name must be unique within its
// suite and hold just letters, digits and underscores.
template <class Case>
std::string RowName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// One whole ride per length, run once and shared by the cases that look at its ticks.
const std::vector<ClockRun::Shown>& RideRecord(int minutes) {
    // Static because the references handed out must outlive the call. std::map keeps them valid
    // when later lengths are inserted; a growing vector of records could move them.
    static std::map<int, std::vector<ClockRun::Shown>> records;
    auto it = records.find(minutes);
    if (it != records.end()) return it->second;
    ClockRun run;
    run.Start(std::to_string(minutes));
    // The span reaches ten seconds past the ride length, so that a clock ending late could leave
    // more records than the ride has seconds, which the size check in WholeRides rejects.
    run.RunToEnd(std::chrono::minutes(minutes) + 10s);
    // The assignment yields the map's own element, so the reference returned is to the stored copy
    // and not to the local run, which is gone after this line.
    return records[minutes] = run.shown;
}

// `tick` counts one-second ticks from 1 and serves twice: as the place in the record, read at
// index tick - 1, and as the expected progress position.
struct TickCase {
    const char* name;
    int ride;
    int tick;
    const char* elapsed;
    const char* remaining;
    bool stops;
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside the type.
// Without it a failing case would be printed as raw bytes instead of by name.
void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class RideTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(RideTicks, ShowBothClocksAndTheProgress) {
    const TickCase& c = GetParam();
    const auto& shown = RideRecord(c.ride);
    // Ends the case before the index below could run past a record that stopped early.
    ASSERT_GE(shown.size(), static_cast<size_t>(c.tick));
    const ClockRun::Shown& s = shown[c.tick - 1];
    EXPECT_EQ(s.elapsed, c.elapsed);
    EXPECT_EQ(s.remaining, c.remaining);
    EXPECT_EQ(s.progress, c.tick);
    EXPECT_EQ(s.stopped, c.stops);
}

// The rows sit around the places where a minute, half hour or hour turns over, and at the first
// and last seconds. For a 60-minute ride tick 61 leaves 3600 - 61 = 3539 seconds, which is
// 00:58:59; for 90 minutes tick 1801 leaves 5400 - 1801 = 3599, so the hour drops to 00:59:59.
INSTANTIATE_TEST_SUITE_P(
    RaceClock, RideTicks,
    ::testing::Values(TickCase{"Ride60Tick1", 60, 1, "00:00:01", "00:59:59", false},
                      TickCase{"Ride60Tick2", 60, 2, "00:00:02", "00:59:58", false},
                      TickCase{"Ride60Tick60", 60, 60, "00:01:00", "00:59:00", false},
                      TickCase{"Ride60Tick61", 60, 61, "00:01:01", "00:58:59", false},
                      TickCase{"Ride60Tick1800", 60, 1800, "00:30:00", "00:30:00", false},
                      TickCase{"Ride60Tick1801", 60, 1801, "00:30:01", "00:29:59", false},
                      TickCase{"Ride60Tick3599", 60, 3599, "00:59:59", "00:00:01", false},
                      TickCase{"Ride60Tick3600", 60, 3600, "01:00:00", "00:00:00", true},
                      TickCase{"Ride90Tick1", 90, 1, "00:00:01", "01:29:59", false},
                      TickCase{"Ride90Tick2", 90, 2, "00:00:02", "01:29:58", false},
                      TickCase{"Ride90Tick60", 90, 60, "00:01:00", "01:29:00", false},
                      TickCase{"Ride90Tick61", 90, 61, "00:01:01", "01:28:59", false},
                      TickCase{"Ride90Tick1800", 90, 1800, "00:30:00", "01:00:00", false},
                      TickCase{"Ride90Tick1801", 90, 1801, "00:30:01", "00:59:59", false},
                      TickCase{"Ride90Tick3599", 90, 3599, "00:59:59", "00:30:01", false},
                      TickCase{"Ride90Tick3600", 90, 3600, "01:00:00", "00:30:00", false},
                      TickCase{"Ride90Tick5399", 90, 5399, "01:29:59", "00:00:01", false},
                      TickCase{"Ride90Tick5400", 90, 5400, "01:30:00", "00:00:00", true}),
    RowName<TickCase>);

struct RideCase {
    const char* name;
    int ride;
};

void PrintTo(const RideCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeRides : public ::testing::TestWithParam<RideCase> {};

// Every second of the ride: the elapsed time, the time left, one progress step, and the end exactly at
// the ride length.
TEST_P(WholeRides, CountEverySecondAndStopAtTheEnd) {
    const int seconds = GetParam().ride * 60;
    const auto& shown = RideRecord(GetParam().ride);
    // An exact size, checked before the loop: it fails on a ride that ends early or late, and it
    // makes the index k - 1 below valid.
    ASSERT_EQ(shown.size(), static_cast<size_t>(seconds));
    for (int k = 1; k <= seconds; ++k) {
        const ClockRun::Shown& s = shown[k - 1];
        // ASSERT stops at the first wrong second; with EXPECT one slip could repeat in the later
        // seconds, up to 7200 of them for the longest ride here.
        ASSERT_EQ(s.elapsed, HmsText(k)) << "tick " << k;
        ASSERT_EQ(s.remaining, HmsText(seconds - k)) << "tick " << k;
        ASSERT_EQ(s.progress, k) << "tick " << k;
        ASSERT_EQ(s.stopped, k == seconds) << "tick " << k;
        ASSERT_EQ(s.at, std::chrono::seconds(k)) << "tick " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(RaceClock, WholeRides,
                         ::testing::Values(RideCase{"Minutes5", 5}, RideCase{"Minutes60", 60},
                                           RideCase{"Minutes61", 61}, RideCase{"Minutes90", 90},
                                           RideCase{"Minutes120", 120}),
                         RowName<RideCase>);

TEST(RaceClock, BeforeTheFirstSecondBothClocksReadZero) {
    ClockRun run;
    run.Start("60");
    // One millisecond short of the first one-second tick. The remaining label still reads zero and
    // not 01:00:00, as the texts are not written until that tick.
    run.RunFor(999ms);
    EXPECT_EQ(run.f.Ui().elapsedLabel.Caption(), "00:00:00");
    EXPECT_EQ(run.f.Ui().remainingLabel.Caption(), "00:00:00");
    EXPECT_EQ(run.f.Ui().rideProgress.Position(), 0);
    EXPECT_TRUE(run.shown.empty());
}

// `leftHour` and `leftMin` are the counters right after the start, `firstSecond` the remaining
// text one second later. A whole number of hours is held with 60 minutes and not 0: 120 minutes
// give 2 and 60, and the first second shows 01:59:59, while 61 minutes give 1 and 1 and show
// 01:00:59.
struct CountdownCase {
    const char* name;
    int ride;
    int leftHour;
    int leftMin;
    const char* firstSecond;
};

void PrintTo(const CountdownCase& c, std::ostream* os) {
    *os << c.name;
}

class Countdowns : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(Countdowns, StartFromTheRideLength) {
    const CountdownCase& c = GetParam();
    ClockRun run;
    run.Start(std::to_string(c.ride));
    EXPECT_EQ(run.f.Clock().State().leftHour, c.leftHour);
    EXPECT_EQ(run.f.Clock().State().leftMin, c.leftMin);
    // One step stands for one second, so a 90-minute ride has a range of 5400.
    EXPECT_EQ(run.f.Ui().rideProgress.Max(), c.ride * 60);
    EXPECT_EQ(run.f.Ui().rideProgress.Step(), 1);
    run.RunFor(1s);
    EXPECT_EQ(run.f.Ui().remainingLabel.Caption(), c.firstSecond);
}

INSTANTIATE_TEST_SUITE_P(RaceClock, Countdowns,
                         ::testing::Values(CountdownCase{"Minutes5", 5, 0, 5, "00:04:59"},
                                           CountdownCase{"Minutes60", 60, 1, 60, "00:59:59"},
                                           CountdownCase{"Minutes61", 61, 1, 1, "01:00:59"},
                                           CountdownCase{"Minutes90", 90, 1, 30, "01:29:59"},
                                           CountdownCase{"Minutes120", 120, 2, 60, "01:59:59"}),
                         RowName<CountdownCase>);

// 7 gives ":07" and 49 gives ":49". It pads but does not cut, so 100 would give ":100"; the
// callers here pass 1 to 99.
std::string Hundredths(int value) {
    std::string text = std::to_string(value);
    return ":" + std::string(text.size() < 2 ? 1 : 0, '0') + text;
}

// The clock alone, driven as the run drives it: 64 counting ticks, then the one-second tick that
// follows the last of them; every second's answer on record.
struct ClockAlone {
    // The ride length has to be set before the countdown is prepared from it. Passing false asks
    // for a fresh countdown; true, used further down, keeps the counters as they are.
    explicit ClockAlone(std::int32_t minutes) {
        clock.SetRideMinutes(minutes);
        clock.PrepareCountdown(false);
    }
    // Runs whole seconds until the ride is over or `limit` seconds have passed.
    void RunSeconds(int limit) {
        // Looks at the last answer before each second, so nothing is ticked once the ride is over,
        // even in a further call. The empty check guards back() before the first second.
        for (int k = 0; k < limit && (seconds.empty() || !seconds.back().rideOver); ++k) {
            for (int t = 0; t < RaceClock::kTicksPerSecond; ++t) clock.OnCountingTick();
            seconds.push_back(clock.OnSecondTick());
        }
    }

    RaceClock clock;
    std::vector<RaceClock::Second> seconds;
};

class ClockAloneRides : public ::testing::TestWithParam<RideCase> {};

// Every second of the ride: the elapsed time, the time left, and the end exactly at the ride length.
TEST_P(ClockAloneRides, CountEverySecondAndAnswerTheEndAtTheRideLength) {
    const int seconds = GetParam().ride * 60;
    ClockAlone run(GetParam().ride);
    // The limit lies ten seconds beyond the ride, so the size check shows that the clock's own
    // answer ended the loop and not the limit.
    run.RunSeconds(seconds + 10);
    ASSERT_EQ(run.seconds.size(), static_cast<size_t>(seconds));
    for (int k = 1; k <= seconds; ++k) {
        const RaceClock::Second& s = run.seconds[k - 1];
        ASSERT_EQ(s.elapsed, HmsText(k)) << "second " << k;
        ASSERT_EQ(s.remaining, HmsText(seconds - k)) << "second " << k;
        ASSERT_EQ(s.rideOver, k == seconds) << "second " << k;
    }
}

// 59, 60 and 61 minutes bracket the whole hour, and 181 takes the elapsed hours to 3 with a minute
// still to run.
INSTANTIATE_TEST_SUITE_P(RaceClockAlone, ClockAloneRides,
                         ::testing::Values(RideCase{"Minutes1", 1}, RideCase{"Minutes5", 5},
                                           RideCase{"Minutes59", 59}, RideCase{"Minutes60", 60},
                                           RideCase{"Minutes61", 61}, RideCase{"Minutes90", 90},
                                           RideCase{"Minutes120", 120}, RideCase{"Minutes181", 181}),
                         RowName<RideCase>);

TEST(RaceClockAlone, TheCountdownStartsFromTheRideLengthAndAResumeKeepsIt) {
    // The longest case splits into 33,333,333 hours and 20 minutes, since 33,333,333 * 60 =
    // 1,999,999,980. Its text shows that the hours widen beyond two digits, and its length in
    // seconds would not fit 32 bits.
    const std::vector<CountdownCase> cases = {{"Minutes5", 5, 0, 5, "00:04:59"},
                                              {"Minutes60", 60, 1, 60, "00:59:59"},
                                              {"Minutes61", 61, 1, 1, "01:00:59"},
                                              {"Minutes120", 120, 2, 60, "01:59:59"},
                                              {"Longest", 2'000'000'000, 33'333'333, 20, "33333333:19:59"}};
    for (const CountdownCase& c : cases) {
        ClockAlone run(c.ride);
        EXPECT_EQ(run.clock.State().leftHour, c.leftHour) << c.name;
        EXPECT_EQ(run.clock.State().leftMin, c.leftMin) << c.name;
        run.RunSeconds(1);
        EXPECT_EQ(run.seconds.at(0).remaining, c.firstSecond) << c.name;
        // Taken after a second has been counted, so the counters no longer equal those of a fresh
        // start and a resume that rebuilt them would be noticed.
        const RaceClock::Counters counted = run.clock.State();
        run.clock.PrepareCountdown(true);
        EXPECT_EQ(run.clock.State(), counted) << c.name;
    }
}

// The end comes when the elapsed hours and minutes reach the ride length, at the largest length too.
TEST(RaceClockAlone, TheLongestRideEndsExactlyAtItsLength) {
    ClockAlone run(std::numeric_limits<std::int32_t>::max());
    // 2,147,483,647 minutes are 35,791,394 hours and 7 minutes. Ticking through them would take
    // far too long, so the test jumps to two seconds before the end: minute 6, second 58.
    const std::int32_t hours = std::numeric_limits<std::int32_t>::max() / 60;
    const std::int32_t minutes = std::numeric_limits<std::int32_t>::max() % 60;
    RaceClock::Counters nearEnd = run.clock.State();
    nearEnd.elapsedHour = hours;
    nearEnd.elapsedMin = minutes - 1;
    nearEnd.elapsedSec = 58;
    run.clock.Restore(nearEnd);
    // The first second reaches :59, the next turns the minute to 7 and ends the ride, so three of
    // the five allowed seconds stay unused.
    run.RunSeconds(5);
    ASSERT_EQ(run.seconds.size(), 2u);
    EXPECT_FALSE(run.seconds[0].rideOver);
    EXPECT_TRUE(run.seconds[1].rideOver);
    EXPECT_EQ(run.seconds[1].elapsed, std::to_string(hours) + ":" + ClockNumber(minutes) + ":00");
}

// Stop runs in the middle of the last second: the countdown still reads its end then, and the hour
// run out starts at 60 minutes only after the texts of that second are taken.
TEST(RaceClockAlone, TheRideEndIsAnsweredBeforeTheTextsAndTheMinutesLeftWrapLast) {
    ClockAlone run(1);
    run.RunSeconds(59);
    // The last second is ticked by hand because RunSeconds calls OnSecondTick without a callback.
    for (int t = 0; t < RaceClock::kTicksPerSecond; ++t) run.clock.OnCountingTick();
    int ends = 0;
    RaceClock::Counters atEnd;
    // The callback copies the counters while the call is still in progress. There the minutes left
    // are 0; after the return they are 60, so code that wants to see a finished countdown must
    // read it inside the callback.
    const RaceClock::Second last = run.clock.OnSecondTick([&] {
        ++ends;
        atEnd = run.clock.State();
    });
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(last.rideOver);
    EXPECT_EQ(atEnd.elapsedMin, 1);
    EXPECT_EQ(atEnd.leftMin, 0);
    EXPECT_EQ(atEnd.leftSec, 0);
    EXPECT_EQ(last.remaining, "00:00:00");
    EXPECT_EQ(run.clock.State().leftMin, 60);
    // Seconds before the end never call it.
    ClockAlone early(1);
    for (int t = 0; t < RaceClock::kTicksPerSecond; ++t) early.clock.OnCountingTick();
    early.clock.OnSecondTick([&] { ++ends; });
    EXPECT_EQ(ends, 1);
}

TEST(RaceClockAlone, ARideOfZeroMinutesIsOverAtTheFirstSecond) {
    ClockAlone run(0);
    run.RunSeconds(5);
    ASSERT_EQ(run.seconds.size(), 1u);
    EXPECT_TRUE(run.seconds[0].rideOver);
    EXPECT_EQ(run.seconds[0].elapsed, "00:00:01");
    // With no minutes to count down, the first second borrows from hour 0 and leaves -1, which the
    // padding to two places turns into "0-1".
    EXPECT_EQ(run.seconds[0].remaining, "0-1:59:59");
}

// The display tick's texts after each counting tick of a second, and the ticks still needed to complete
// that second (the one-second tick is put on the last of them).
TEST(RaceClockAlone, EachCountingTickStepsTheHundredthsAndTheTicksToTheSecond) {
    RaceClock clock;
    EXPECT_EQ(clock.OnDisplayTick().elapsed, ":00");
    EXPECT_EQ(clock.OnDisplayTick().remaining, ":00");
    EXPECT_EQ(clock.TicksToCompleteSecond(), 64);
    // Three seconds in a row show that each one starts from zero again, with no fraction carried
    // over from the last.
    for (int second = 0; second < 3; ++second) {
        for (int n = 1; n <= 64; ++n) {
            const bool counted = clock.OnCountingTick();
            // Tick 64 completes the second and is the one answered with true; the caller then has
            // to run OnSecondTick, as is done after this loop.
            ASSERT_EQ(counted, n == 64) << n;
            const RaceClock::HundredthsShown shown = clock.OnDisplayTick();
            // Tick 32 gives 4992 / 100 = 49, so :49 elapsed and :51 remaining. At tick 64 the
            // elapsed text is back at :00, but the remaining one is 100 - 99, so :01, and the
            // ticks still needed are a full 64 again.
            ASSERT_EQ(shown.elapsed, n == 64 ? ":00" : Hundredths(n * 156 / 100)) << n;
            ASSERT_EQ(shown.remaining, Hundredths(100 - n * 156 / 100)) << n;
            ASSERT_EQ(clock.TicksToCompleteSecond(), n == 64 ? 64 : 64 - n) << n;
        }
        clock.OnSecondTick();
    }
    EXPECT_EQ(clock.State().elapsedSec, 3);
    // A restored clock holds only values the counting tick leaves; one from elsewhere is kept in range.
    clock.Restore({.hundredths = 500.0});
    // 500 is answered with 1 and -3 with 64, the two ends of the range. An answer of 0 would leave
    // no counting tick to put the one-second tick on.
    EXPECT_EQ(clock.TicksToCompleteSecond(), 1);
    clock.Restore({.hundredths = -3.0});
    EXPECT_EQ(clock.TicksToCompleteSecond(), 64);
}

// Catching up a span in one call leaves the clock, its texts and the progress as ticking through it does.
TEST(RaceClockAlone, RunningTicksAtOnceEqualsTickingThemOneByOne) {
    // The spans lie around one second (63, 64, 65), part-way through a later one (64 * 60 + 17),
    // exactly at the end of the 60-minute ride (64 * 3600) and 5 ticks past it.
    for (const std::int64_t ticks : {0, 1, 63, 64, 65, 64 * 60 + 17, 64 * 3600, 64 * 3600 + 5}) {
        ClockAlone stepped(60);
        ClockDisplays shown;
        int steps = 0;
        bool over = false;
        // Stops at the ride's end, so the 5 surplus ticks are not counted here; equal counters
        // below mean that RunTicks drops them as well.
        for (std::int64_t t = 0; t < ticks && !over; ++t) {
            if (!stepped.clock.OnCountingTick()) continue;
            const RaceClock::Second s = stepped.clock.OnSecondTick();
            // Spans under 64 ticks do not get here and leave both texts at their initial values,
            // which RunTicks must then match too.
            shown.elapsed = s.elapsed;
            shown.remaining = s.remaining;
            over = s.rideOver;
            ++steps;
        }
        ClockAlone atOnce(60);
        ClockDisplays displays;
        ui::ProgressBar progress("progress");
        SetProgressRange(progress, 60);
        EXPECT_EQ(atOnce.clock.RunTicks(ticks, displays, progress), over) << ticks;
        EXPECT_EQ(atOnce.clock.State(), stepped.clock.State()) << ticks;
        EXPECT_EQ(displays.elapsed, shown.elapsed) << ticks;
        EXPECT_EQ(displays.remaining, shown.remaining) << ticks;
        // Hundredths move with the counting ticks and not just with full seconds, so they are read
        // from the stepped clock once the span is over.
        EXPECT_EQ(displays.hundredths, stepped.clock.OnDisplayTick().elapsed) << ticks;
        EXPECT_EQ(displays.remainingHundredths, stepped.clock.OnDisplayTick().remaining) << ticks;
        EXPECT_EQ(progress.Position(), steps) << ticks;
    }
    // A span beyond the end stops at the end.
    ClockAlone beyond(1);
    ClockDisplays displays;
    ui::ProgressBar progress("progress");
    SetProgressRange(progress, 1);
    // 600 seconds' worth of ticks for a ride of 60 seconds: the texts and the progress must be
    // those of second 60.
    EXPECT_TRUE(beyond.clock.RunTicks(64 * 600, displays, progress));
    EXPECT_EQ(displays.elapsed, "00:01:00");
    EXPECT_EQ(progress.Position(), 60);
}

TEST(RaceClockAlone, AResetClearsTheElapsedTimeAndKeepsTheCountdown) {
    ClockAlone run(90);
    run.RunSeconds(75);
    // 20 ticks make 20 * 1.56 = 31.2 hundredths. With the 75 seconds before them, the minutes,
    // seconds and hundredths all hold something to clear.
    for (int t = 0; t < 20; ++t) run.clock.OnCountingTick();
    const RaceClock::Counters before = run.clock.State();
    run.clock.ClearElapsed();
    // Copying the old counters and zeroing four of them makes the comparison cover the rest, so a
    // reset that touched the countdown would fail.
    RaceClock::Counters want = before;
    want.elapsedHour = 0;
    want.elapsedMin = 0;
    want.elapsedSec = 0;
    want.hundredths = 0.0;
    EXPECT_EQ(run.clock.State(), want);
    EXPECT_EQ(run.clock.RideMinutes(), 90);
}

TEST(RaceClock, AResumedCountdownKeepsWhatItHadAndOnlyTheRangeIsSetAgain) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().rideProgress.SetMax(100);
    f.Ui().rideProgress.SetPosition(40);
    // Marks the run as paused, which makes the PrepareCountdown below keep the counters. A fresh
    // 90-minute countdown would read 1 and 30, so the 0 and 17 restored here can be told apart
    // from it.
    f.Run().Stopped();
    f.Clock().SetRideMinutes(90);
    f.Clock().Restore({.leftHour = 0, .leftMin = 17});
    f.PrepareCountdown();
    EXPECT_EQ(f.Clock().State().leftHour, 0);
    EXPECT_EQ(f.Clock().State().leftMin, 17);
    EXPECT_EQ(f.Ui().rideProgress.Max(), 5400);
    EXPECT_EQ(f.Ui().rideProgress.Position(), 40);
}

TEST(RaceClock, ARideLengthTooLongForTheProgressRangeIsCappedNotWrapped) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Clock().SetRideMinutes(2'000'000'000);
    f.PrepareCountdown();
    // 2,000,000,000 * 60 is 120,000,000,000 steps, more than a 32-bit integer holds, so the range
    // stops at its maximum. The countdown still keeps the full length.
    EXPECT_EQ(f.Ui().rideProgress.Max(), 2'147'483'647);
    EXPECT_EQ(f.Clock().State().leftHour, 33'333'333);
    EXPECT_EQ(f.Clock().State().leftMin, 20);
}

TEST(RaceClock, ARideOfZeroMinutesIsStoppedByTheFirstOneSecondTick) {
    ClockRun run;
    MainForm& f = run.f;
    run.Start("0");
    run.RunFor(5s);
    // Four more seconds pass after the first tick and add no record, so the ride did stop there.
    ASSERT_EQ(run.shown.size(), 1u);
    EXPECT_EQ(run.stoppedAt, 1s);
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:01");
    // The countdown of a ride with no minutes runs below zero hours; the clock number shows it as is.
    EXPECT_EQ(f.Ui().remainingLabel.Caption(), "0-1:59:59");
    EXPECT_EQ(f.Ui().rideProgress.Position(), 0);
    EXPECT_FALSE(f.Ui().secondTick.Enabled() || f.Ui().displayTick.Enabled() ||
                 f.Ui().detectorTick.Enabled() || f.Ui().countingTick.Enabled());
    EXPECT_FALSE(f.Ui().autostartWatch.Enabled());
    EXPECT_TRUE(f.Run().Paused());
    EXPECT_TRUE(f.Ui().startButton.Enabled());
    EXPECT_FALSE(f.Ui().stopButton.Enabled());
}

TEST(RaceClock, HundredthsRunThroughTheSameSixtyFourValuesEverySecond) {
    ClockRun run;
    run.Start("60");
    ui::Label& shown = run.f.Ui().elapsedHundredthsLabel;
    std::vector<std::string> seen;
    // Connected after Start, so captions written by the start itself are not among those recorded.
    shown.Changed.Connect([&] { seen.push_back(shown.Caption()); });
    run.RunFor(3s);
    std::vector<std::string> second;
    // The step of 1.56 is larger than 1, so these 63 values all differ and each tick changes the
    // caption. Tick 64 is added by hand, because it reads :00 where the formula would give :99.
    for (int n = 1; n < 64; ++n) second.push_back(Hundredths(n * 156 / 100));
    second.push_back(":00");
    ASSERT_EQ(seen.size(), 3 * second.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], second[i % 64]) << i;
    const std::vector<std::string> opening = {":01", ":03", ":04", ":06", ":07", ":09", ":10", ":12"};
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 8), opening);
    // Index 60 is tick 61: 61 * 156 / 100 = 95.
    const std::vector<std::string> closing = {":95", ":96", ":98", ":00"};
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 60, seen.begin() + 64), closing);
}

TEST(RaceClock, RemainingHundredthsCountDownTheSameSecond) {
    ClockRun run;
    run.Start("60");
    ui::Label& shown = run.f.Ui().remainingHundredthsLabel;
    std::vector<std::string> seen;
    shown.Changed.Connect([&] { seen.push_back(shown.Caption()); });
    run.RunFor(2s);
    ASSERT_EQ(seen.size(), 128u);
    // i % 64 + 1 is the tick within its second, 1 to 64. The text falls from 100 - 1, so :99, to
    // 100 - 99, so :01, and then starts again; :00 does not occur in these two seconds.
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], Hundredths(100 - int(i % 64 + 1) * 156 / 100)) << i;
    const std::vector<std::string> opening = {":99", ":97", ":96", ":94"};
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 4), opening);
    const std::vector<std::string> closing = {":04", ":02", ":01"};
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 61, seen.begin() + 64), closing);
}

struct PairCase {
    const char* name;
    int second;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class CountingTickPair : public ::testing::TestWithParam<PairCase> {};

// On a full second the two labels do not add up to 100: elapsed has returned to :00 while
// remaining still shows the :01 of tick 64.
TEST_P(CountingTickPair, ShowsZeroBesideOneThenOneBesideNinetyNine) {
    ClockRun run;
    run.Start("60");
    run.RunFor(std::chrono::seconds(GetParam().second));
    EXPECT_EQ(run.f.Ui().elapsedLabel.Caption(), HmsText(GetParam().second));
    EXPECT_EQ(run.f.Ui().elapsedHundredthsLabel.Caption(), ":00");
    EXPECT_EQ(run.f.Ui().remainingHundredthsLabel.Caption(), ":01");
    // Counting ticks are 15.625 ms apart, so 20 ms hold exactly one of them, with time left for a
    // display tick to show it.
    run.RunFor(20ms);
    EXPECT_EQ(run.f.Ui().elapsedHundredthsLabel.Caption(), ":01");
    EXPECT_EQ(run.f.Ui().remainingHundredthsLabel.Caption(), ":99");
}

INSTANTIATE_TEST_SUITE_P(RaceClock, CountingTickPair,
                         ::testing::Values(PairCase{"FirstSecond", 1}, PairCase{"FullMinute", 60},
                                           PairCase{"AfterTheMinute", 61}),
                         RowName<PairCase>);

TEST(RaceClock, CountingTicksComeSixtyFourTimesASecondOnAFixedGrid) {
    ClockRun run;
    MainForm& f = run.f;
    std::vector<ui::Nanos> due;
    // The original handler is copied and called from the new one, so the clock goes on counting
    // while the tick's deadline is noted first.
    auto count = f.Ui().countingTick.OnTimer;
    f.Ui().countingTick.OnTimer = [&, count] {
        due.push_back(test::DueAt(f.Ui().countingTick));
        count();
    };
    // Late service now and then must not move the grid.
    int displays = 0;
    auto display = f.Ui().displayTick.OnTimer;
    f.Ui().displayTick.OnTimer = [&, display] {
        display();
        // A stall of 23 ms is longer than the 15.625 ms between counting ticks, so some are served
        // late. Stalls end after 5 s, which leaves time to catch up before the ticks are counted.
        if (++displays % 37 == 0 && run.fx.clock.Now() < 5s) run.fx.clock.Stall(23ms);
    };
    run.Start("60");
    run.RunFor(10s);
    ASSERT_EQ(due.size(), 640u);
    // Deadlines must be exact multiples of the tick from the start. Adding the interval to the
    // time of service instead would shift the ones after the first stall.
    for (size_t k = 0; k < due.size(); ++k) ASSERT_EQ(due[k], test::kTick * static_cast<int>(k + 1)) << k;
    EXPECT_EQ(f.Clock().State().elapsedSec, 10);
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:10");
}

// Real time goes on while Start runs; here every reading of the clock moves it on by 0.7 ms.
class CreepingClock : public ui::Clock {
  public:
    // Now is const in the interface, so the time it moves on has to be mutable. Two readings never
    // agree, which exposes a timer armed from a reading of its own.
    ui::Nanos Now() const override { return now_ += 700us; }
    bool Simulated() const override { return true; }
    // Taking the later time keeps the clock from going backwards when readings have already
    // carried it past t.
    void AdvanceTo(ui::Nanos t) override { now_ = std::max(now_, t); }

  private:
    mutable ui::Nanos now_{0};
};

TEST(RaceClock, StartArmsTheRunsTicksFromOneInstant) {
    CreepingClock clock;
    ui::EventLoop loop(clock);
    test::FakeDialogs dialogs;
    audio::FakeCaptureDevice device(loop);
    MainForm f(FormEnv{loop, dialogs, device});
    f.OnCreate();
    f.Ui().startButton.Click();
    // The instant is worked back from the counting tick. Timers that each read the clock for
    // themselves would be at least 0.7 ms apart. From one instant, 64 counting ticks of 15.625 ms
    // end exactly where the one-second tick falls.
    const ui::Nanos start = f.Ui().countingTick.NextDeadline() - f.Ui().countingTick.Interval();
    EXPECT_EQ(f.Ui().displayTick.NextDeadline(), start + 10ms);
    EXPECT_EQ(f.Ui().detectorTick.NextDeadline(), start + 100ms);
    EXPECT_EQ(f.Ui().secondTick.NextDeadline(), start + 1s);
}

struct BadLengthCase {
    const char* name;
    const char* text;
};

void PrintTo(const BadLengthCase& c, std::ostream* os) {
    *os << c.name;
}

class BadRideLengths : public ::testing::TestWithParam<BadLengthCase> {};

TEST_P(BadRideLengths, StartNothingAndSayWhy) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().rideLengthEdit.SetText(GetParam().text);
    // Posted, so that the click runs from the event loop during RunFor and not directly from the
    // test.
    fx.loop.Post([&] { f.Ui().startButton.Click(); });
    fx.RunFor(2s);
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].kind, "error");
    // The message quotes the field's text unchanged, so an empty field gives two quotes with
    // nothing between them.
    EXPECT_EQ(fx.dialogs.boxes[0].text,
              "'" + std::string(GetParam().text) + "' is not a valid integer value.");
    EXPECT_FALSE(f.Ui().secondTick.Enabled() || f.Ui().displayTick.Enabled() ||
                 f.Ui().detectorTick.Enabled() || f.Ui().countingTick.Enabled());
    EXPECT_FALSE(f.Ui().autostartWatch.Enabled());
    EXPECT_TRUE(f.Ui().startButton.Enabled());
    EXPECT_EQ(f.Ui().elapsedLabel.Caption(), "00:00:00");
}

// -5 is refused in the same words as text that is no number, and 99999999999 is all digits but
// exceeds 32 bits. Zero is not in this list, because a ride of 0 minutes does start.
INSTANTIATE_TEST_SUITE_P(RaceClock, BadRideLengths,
                         ::testing::Values(BadLengthCase{"Empty", ""}, BadLengthCase{"Letters", "6o"},
                                           BadLengthCase{"Negative", "-5"},
                                           BadLengthCase{"BeyondTheIntegerRange", "99999999999"}),
                         RowName<BadLengthCase>);

}  // namespace
}  // namespace korvane
