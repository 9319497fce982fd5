// Run control alone: its transitions, the clicks it holds, and the numbers it reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "race/RunControl.h"
#include "support/CaseNames.h"
#include "ui/Error.h"

namespace korvane {
namespace {

using State = RunControl::State;

// Pairs a label with a pointer to a RunControl member that takes nothing and returns nothing, so a
// path through the run can be written as plain data. A transition that needs an argument would not
// fit this type.
struct Step {
    const char* name;
    void (RunControl::*apply)();
};
const Step kStart{"start", &RunControl::Started};
const Step kStop{"stop", &RunControl::Stopped};
const Step kArm{"arm", &RunControl::Armed};
const Step kDisarm{"disarm", &RunControl::Disarmed};
const Step kReset{"reset", &RunControl::Reset};
const Step kRestore{"restore", &RunControl::Restored};

// One path and what must hold at its end; the states in between are not checked, so a path that
// matters halfway needs its own shorter case. The name becomes part of the test's name, so it must
// be unique in the suite and hold no spaces.
struct PathCase {
    const char* name;
    std::vector<Step> steps;
    State state;
    // Independent of the state: Armed comes with false after a lone arm, but with true after
    // start, stop, arm.
    bool paused;
    bool byAutostart;
};
class Paths : public ::testing::TestWithParam<PathCase> {};

TEST_P(Paths, EndInTheirState) {
    RunControl run;
    ASSERT_EQ(run.CurrentState(), State::Idle);
    // All steps act on the same object, each starting from what the one before left. The inner
    // parentheses are needed because a call binds tighter than the member pointer operator.
    for (const Step& step : GetParam().steps) (run.*step.apply)();
    EXPECT_EQ(run.CurrentState(), GetParam().state);
    EXPECT_EQ(run.Paused(), GetParam().paused);
    EXPECT_EQ(run.CaptureByAutostart(), GetParam().byAutostart);
}

// The pause outlives arming, and this decides where a disarm leads: arm, disarm ends Idle, while
// start, stop, arm, disarm ends Stopped. A reset drops the pause but leaves an armed capture
// alone, so start, stop, arm, reset stays Armed with paused false.
INSTANTIATE_TEST_SUITE_P(
    RunState, Paths,
    ::testing::Values(PathCase{"Started", {kStart}, State::Running, false, false},
                      PathCase{"Stopped", {kStart, kStop}, State::Stopped, true, false},
                      PathCase{"ResumedAfterAStop", {kStart, kStop, kStart}, State::Running, false, false},
                      PathCase{"Armed", {kArm}, State::Armed, false, true},
                      // An autostart's start finds the capture open and takes it over.
                      PathCase{"ArmedThenStarted", {kArm, kStart}, State::Running, false, false},
                      PathCase{"Disarmed", {kArm, kDisarm}, State::Idle, false, false},
                      // Armed after a stop, the run still resumes; disarmed, it is stopped again.
                      PathCase{"ArmedAfterAStop", {kStart, kStop, kArm}, State::Armed, true, true},
                      PathCase{
                          "DisarmedAfterAStop", {kStart, kStop, kArm, kDisarm}, State::Stopped, true, false},
                      PathCase{"ResetAfterAStop", {kStart, kStop, kReset}, State::Idle, false, false},
                      PathCase{"ResetWhileArmed", {kStart, kStop, kArm, kReset}, State::Armed, false, true},
                      PathCase{"Restored", {kRestore}, State::Stopped, true, false},
                      PathCase{"RestoredThenStarted", {kRestore, kStart}, State::Running, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunState, HoldsClicksOnlyWhileTheCloseWaitsAndGivesThemBackInOrder) {
    RunControl run;
    std::vector<int> ran;
    // The number is copied because the parameter is gone by the time a held click runs; the vector
    // is shared by reference so that the order of the runs shows.
    auto click = [&](int n) { return [&ran, n] { ran.push_back(n); }; };

    // With no close waiting the click is refused, and it must not be kept either: a stored 0 would
    // show up in the final list.
    EXPECT_FALSE(run.HoldClick(false, click(0)));
    EXPECT_TRUE(run.HoldClick(true, click(1)));
    EXPECT_TRUE(run.HoldClick(true, click(2)));
    // Still closing: nothing is given back, and nothing is lost.
    EXPECT_TRUE(run.ReleaseHeldClicks(true).empty());
    // Held after the fruitless release, this click must queue behind 1 and 2, which are still
    // there.
    EXPECT_TRUE(run.HoldClick(true, click(3)));

    // Releasing only hands the clicks back; the caller runs them.
    for (const auto& held : run.ReleaseHeldClicks(false)) held();
    EXPECT_THAT(ran, ::testing::ElementsAre(1, 2, 3));
    // The first release emptied the store, so no click can run twice.
    EXPECT_TRUE(run.ReleaseHeldClicks(false).empty());
}

struct MinutesCase {
    const char* name;
    std::string text;
    std::int32_t minutes;  // -1: refused
};
class RideMinutes : public ::testing::TestWithParam<MinutesCase> {};

TEST_P(RideMinutes, AreDecimalDigitsWithinThe32BitRange) {
    const MinutesCase& c = GetParam();
    // A negative number can mark refusal because no accepted text yields one; even "-1" is
    // refused.
    if (c.minutes >= 0) {
        EXPECT_EQ(ParseRideMinutes(c.text), c.minutes);
        return;
    }
    try {
        ParseRideMinutes(c.text);
        // FAIL returns from the test instead of throwing, so the handler below does not catch it.
        FAIL() << "accepted";
    } catch (const Error& e) {
        // The message quotes the text untouched: " 1" keeps its space, and empty text gives two
        // quotes with nothing between.
        EXPECT_EQ(std::string(e.what()), "'" + c.text + "' is not a valid integer value");
    }
}

// 2147483647 is the largest 32-bit signed value, and one more must be refused, not wrapped. A
// parser such as std::stoi would accept "+1" and " 1", and would read 1 from "1.5".
INSTANTIATE_TEST_SUITE_P(
    RunState, RideMinutes,
    ::testing::Values(MinutesCase{"Sixty", "60", 60}, MinutesCase{"Zero", "0", 0},
                      MinutesCase{"LeadingZeros", "007", 7}, MinutesCase{"Top", "2147483647", 2147483647},
                      MinutesCase{"AboveTheTop", "2147483648", -1}, MinutesCase{"Empty", "", -1},
                      MinutesCase{"Negative", "-1", -1}, MinutesCase{"Plus", "+1", -1},
                      MinutesCase{"LeadingSpace", " 1", -1}, MinutesCase{"TrailingSpace", "1 ", -1},
                      MinutesCase{"Fraction", "1.5", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A tenth-of-a-second detector tick for every started tenth of a buffer period, and at least one.
struct DeadTicksCase {
    const char* name;
    std::int32_t bufferSamples;
    std::int32_t ticks;
};
class AutostartTicks : public ::testing::TestWithParam<DeadTicksCase> {};

TEST_P(AutostartTicks, CoverOneBufferPeriod) {
    EXPECT_EQ(AutostartDeadTicks(GetParam().bufferSamples), GetParam().ticks);
}

// A tenth is 2205 samples here, and the division rounds up: 2206 samples already need a second
// tick, and 5100 / 2205 is about 2.3, so 3.
INSTANTIATE_TEST_SUITE_P(RunState, AutostartTicks,
                         ::testing::Values(DeadTicksCase{"Smallest", 100, 1},
                                           DeadTicksCase{"ExactlyATenth", 2205, 1},
                                           DeadTicksCase{"JustOverATenth", 2206, 2},
                                           DeadTicksCase{"Largest", 5100, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
