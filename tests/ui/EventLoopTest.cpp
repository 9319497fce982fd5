/*
 * Exercises the event loop on a simulated clock, so that each instant can be checked exactly.
 * RunUntil carries the clock from one due instant to the next until its condition holds or its
 * time is reached, while Stall and AdvanceTo move the clock without serving anything and leave the
 * work overdue for ProcessMessages. Earlier instants go first, timers precede ordinary messages of
 * the same instant, and a tick handler that pumps lets messages through but no other tick.
 */
#include "ui/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/Error.h"
#include "ui/Timer.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;

long long DurationCount(Nanos d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

TEST(EventLoop, CoincidingDeadlinesAreServedInCreationOrder) {
    SimClock clock;
    EventLoop loop(clock);
    std::vector<std::string> order;
    // 64 ticks of 15.625 ms make exactly 1000 ms, so a's 64th tick meets b's first one: 65 entries
    // in all, with the meeting pair at 63 and 64.
    Timer a(loop, "a", 15625us), b(loop, "b", 1000ms);
    a.OnTimer = [&] { order.push_back("a"); };
    b.OnTimer = [&] { order.push_back("b"); };
    // Enabling b first must not decide the tie: a is still served first because it was constructed
    // first.
    b.SetEnabled(true);
    a.SetEnabled(true);
    // The condition never holds, so the run ends at the time limit, and what falls due exactly
    // then is still served.
    loop.RunUntil([] { return false; }, 1000ms);
    ASSERT_EQ(order.size(), 65u);
    EXPECT_EQ(order[63], "a");
    EXPECT_EQ(order[64], "b");
}

TEST(EventLoop, TicksThatFellDueWhileBusyAreAllDelivered) {
    SimClock clock;
    EventLoop loop(clock);
    int ticks = 0;
    Timer t(loop, "t", 10ms);
    t.OnTimer = [&] { ++ticks; };
    t.SetEnabled(true);
    // Time passes with nothing served. The ticks due at 10, 20 and so on up to 700 ms are then
    // delivered one by one, not merged, and the next deadline stays on the grid at 710.
    clock.Stall(700ms);
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 70);
    EXPECT_EQ(t.NextDeadline(), 710ms);
}

TEST(EventLoop, AFailingHandlerShowsItsMessageAndTheLoopGoesOn) {
    SimClock clock;
    EventLoop loop(clock);
    std::vector<std::string> shown;
    loop.SetErrorSink([&](const std::string& m) { shown.push_back(m); });
    bool after = false;
    loop.Post([] { throw Error("'' is not a valid integer value"); });
    loop.Post([&] { after = true; });
    loop.ProcessMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "'' is not a valid integer value.");
    EXPECT_TRUE(after);
}

TEST(EventLoop, ErrorBoxAddsAFullStopOnlyAfterCharactersSortingAfterIt) {
    EXPECT_EQ(ErrorBoxText("Unable to write to ./options.ini"), "Unable to write to ./options.ini.");
    EXPECT_EQ(ErrorBoxText("done."), "done.");
    // '!' is 0x21 and sorts before the full stop at 0x2E, so nothing is added, whereas a letter,
    // ASCII or Cyrillic, sorts after it.
    EXPECT_EQ(ErrorBoxText("what!"), "what!");
    EXPECT_EQ(ErrorBoxText("Нет входа"), "Нет входа.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

TEST(EventLoop, PostedMessageAtAFutureTimeWaitsForIt) {
    SimClock clock;
    EventLoop loop(clock);
    // Negative means not yet run, because zero is a time the clock can really show.
    Nanos ranAt{-1};
    loop.PostAt(250ms, [&] { ranAt = clock.Now(); });
    EXPECT_TRUE(loop.RunUntil([&] { return ranAt >= 0ns; }, 1s));
    EXPECT_EQ(ranAt, 250ms);
}

TEST(EventLoop, ReenablingATimerStartsItsIntervalAfresh) {
    SimClock clock;
    EventLoop loop(clock);
    Timer t(loop, "t", 100ms);
    t.SetEnabled(true);
    clock.AdvanceTo(30ms);
    t.SetEnabled(true);  // already running: unchanged
    EXPECT_EQ(t.NextDeadline(), 100ms);
    t.SetEnabled(false);
    // The clock stands at 30 ms, so the fresh interval ends at 130; the 70 ms left of the old one
    // are dropped.
    t.SetEnabled(true);
    EXPECT_EQ(t.NextDeadline(), 130ms);
}

TEST(EventLoop, ATickHandlerThatPumpsServesPostedMessagesButNoOtherTick) {
    SimClock clock;
    EventLoop loop(clock);
    std::vector<std::string> order;
    Timer a(loop, "a", 10ms), b(loop, "b", 10ms);
    a.OnTimer = [&] {
        order.push_back("a");
        loop.Post([&] { order.push_back("posted"); });
        // b is due at this same instant, yet the inner pump serves only the posted message; b gets
        // its turn once a's handler returns.
        loop.ProcessMessages();
        order.push_back("a done");
    };
    b.OnTimer = [&] { order.push_back("b"); };
    a.SetEnabled(true);
    b.SetEnabled(true);
    loop.RunUntil([] { return false; }, 20ms);
    const std::vector<std::string> expected = {"a", "posted", "a done", "b", "a", "posted", "a done", "b"};
    EXPECT_EQ(order, expected);
}

TEST(EventLoop, APumpInsideATickWaitsForItsMessageAndTheTicksFollowInOrder) {
    SimClock clock;
    EventLoop loop(clock);
    std::vector<std::string> order;
    Timer slow(loop, "slow", 100ms), fast(loop, "fast", 10ms);
    bool pumped = false;
    slow.OnTimer = [&] {
        if (pumped) return;
        pumped = true;
        bool back = false;
        // Due at 145 ms, which makes the inner RunUntil carry the clock past fast's deadlines at
        // 100 to 140. Those ticks are held back until this handler returns, then delivered in
        // order before the one at 150.
        loop.PostAt(clock.Now() + 45ms, [&] { back = true; });
        EXPECT_TRUE(loop.RunUntil([&] { return back; }, clock.Now() + 1s));
        EXPECT_EQ(clock.Now(), 145ms);
        order.push_back("slow done");
    };
    fast.OnTimer = [&] {
        // The deadline has already moved on when the handler runs, so one interval less gives the
        // instant this tick was due, not the time it is served: the tick of 100 ms comes at 145,
        // finds the next deadline at 110 and records 100.
        order.push_back(std::to_string(DurationCount(fast.NextDeadline() - fast.Interval())));
    };
    slow.SetEnabled(true);
    fast.SetEnabled(true);
    loop.RunUntil([] { return false; }, 150ms);
    const std::vector<std::string> expected = {"10", "20",        "30",  "40",  "50",  "60",  "70",  "80",
                                               "90", "slow done", "100", "110", "120", "130", "140", "150"};
    EXPECT_EQ(order, expected);
}

TEST(EventLoop, TimersEnabledFromOneInstantShareTheirGrid) {
    SimClock clock;
    EventLoop loop(clock);
    Timer a(loop, "a", 10ms), b(loop, "b", 15625us);
    clock.AdvanceTo(3ms);
    const Nanos start = clock.Now();
    a.EnableFrom(start);
    clock.Stall(2ms);  // the second one is enabled a little later
    // The deadline counts from the given start, not from the call: b is enabled at 5 ms and still
    // gets 3 + 15.625.
    b.EnableFrom(start);
    EXPECT_EQ(a.NextDeadline(), 13ms);
    EXPECT_EQ(b.NextDeadline(), 3ms + 15625us);
    b.EnableFrom(clock.Now());  // already running: unchanged
    EXPECT_EQ(b.NextDeadline(), 3ms + 15625us);
}

TEST(EventLoop, MovingTheNextTickKeepsTheIntervalFromThere) {
    SimClock clock;
    EventLoop loop(clock);
    std::vector<Nanos> ticks;
    Timer t(loop, "t", 100ms);
    t.OnTimer = [&] { ticks.push_back(clock.Now()); };
    t.SetNextDeadline(30ms);  // stopped: nothing to move
    t.SetEnabled(true);
    EXPECT_EQ(t.NextDeadline(), 100ms);
    // Only the coming tick moves, from 100 to 30; the interval then counts from there, giving 130
    // and 230, with 330 past the end of the run.
    t.SetNextDeadline(30ms);
    loop.RunUntil([] { return false; }, 250ms);
    const std::vector<Nanos> expected = {30ms, 130ms, 230ms};
    EXPECT_EQ(ticks, expected);
}

// Timers and posted messages that fall due at one instant, in the order they are created or posted.
struct Due {
    bool timer;  // a timer of this interval, or a message posted for this moment
    const char* name;
    Nanos at;
};
struct OrderCase {
    const char* name;
    std::vector<Due> events;
    bool stalled;  // all fall due while the loop is busy, and are served in one go at 25 ms
    std::vector<std::string> order;
};
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class OneInstant : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OneInstant, IsServedInTimeOrderTimersFirstThenMessagesAsPosted) {
    const OrderCase& c = GetParam();
    SimClock clock;
    EventLoop loop(clock);
    std::vector<std::string> order;
    // Keeps the timers alive until the loop has run; declared after the loop, they are destroyed
    // before it.
    std::vector<std::unique_ptr<Timer>> timers;
    for (const Due& e : c.events) {
        const std::string name = e.name;
        if (e.timer) {
            timers.push_back(std::make_unique<Timer>(loop, name, e.at));
            // The name is captured by value because the handler runs after this pass's string is
            // gone.
            timers.back()->OnTimer = [&order, name] { order.push_back(name); };
            timers.back()->SetEnabled(true);
        } else {
            loop.PostAt(e.at, [&order, name] { order.push_back(name); });
        }
    }
    if (c.stalled) {
        clock.Stall(25ms);
        loop.ProcessMessages();
    } else {
        loop.RunUntil([] { return false; }, 25ms);
    }
    EXPECT_EQ(order, c.order);
}

// In the last case everything is overdue at 25 ms: t's tick of 10 goes before m10, m15 follows,
// and t's second tick, due at 20, comes last. Elsewhere a 20 ms timer ticks just once, as its next
// deadline is 40.
INSTANTIATE_TEST_SUITE_P(
    EventLoop, OneInstant,
    ::testing::Values(
        OrderCase{"ATimerBeforeAMessagePostedForItsDeadline",
                  {{true, "t", 20ms}, {false, "m", 20ms}},
                  false,
                  {"t", "m"}},
        OrderCase{"ATimerBeforeAMessagePostedBeforeItWasEnabled",
                  {{false, "m", 20ms}, {true, "t", 20ms}},
                  false,
                  {"t", "m"}},
        OrderCase{
            "AMessageDueEarlierBeforeTheTimer", {{true, "t", 20ms}, {false, "m", 19ms}}, false, {"m", "t"}},
        OrderCase{"MessagesOfOneInstantAsPostedAfterEarlierOnes",
                  {{false, "m1", 10ms}, {false, "m2", 10ms}, {false, "m0", 5ms}},
                  false,
                  {"m0", "m1", "m2"}},
        OrderCase{"TimersInCreationOrderThenMessagesAsPosted",
                  {{false, "x", 20ms}, {true, "a", 20ms}, {false, "y", 20ms}, {true, "b", 20ms}},
                  false,
                  {"a", "b", "x", "y"}},
        OrderCase{"ServedLateStillInTimeOrderTimerFirst",
                  {{false, "m15", 15ms}, {false, "m10", 10ms}, {true, "t", 10ms}},
                  true,
                  {"t", "m10", "m15", "t"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A buffer's completion posted as a feed message: when a real-time driver has to wake for it, and whether
// the post calls the wakeup. The tick is at `tick` (none when zero); the driver armed before the post.
struct FeedCase {
    const char* name;
    Nanos tick;
    Nanos post;
    bool feed;
    Nanos wake;     // what ArmWake answers with the message in the queue
    bool wakesNow;  // the post called the wakeup
};

void PrintTo(const FeedCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedMessage : public ::testing::TestWithParam<FeedCase> {};

TEST_P(FeedMessage, WaitsForATickSoonAfterAndIsServedBeforeIt) {
    const FeedCase& c = GetParam();
    SimClock clock;
    EventLoop loop(clock);
    std::vector<std::string> order;
    Timer timer(loop, "tick", c.tick);
    timer.OnTimer = [&] { order.push_back("tick"); };
    if (c.tick > Nanos(0)) timer.SetEnabled(true);
    int wakeups = 0;
    loop.SetWakeup([&] { ++wakeups; });
    // Settles the time the driver would sleep to; the post then calls the wakeup only where the
    // wake has to come sooner than that.
    loop.ArmWake();
    const int owner = 0;
    auto message = [&] { order.push_back("message"); };
    if (c.feed) {
        loop.PostFeed(c.post, &owner, message);
    } else {
        loop.PostAt(c.post, message);
    }
    EXPECT_EQ(wakeups, c.wakesNow ? 1 : 0);
    EXPECT_EQ(loop.ArmWake(), std::optional<Nanos>(c.wake));
    // However late the wake-up, the message keeps its place before the tick.
    clock.AdvanceTo(std::max(c.tick, c.post));
    loop.ProcessMessages();
    // The tick comes first only when it is strictly earlier than the message, as with 10 and 15
    // ms. None of the cases puts both at one instant.
    const std::vector<std::string> served = c.tick > Nanos(0) && c.tick < c.post
                                                ? std::vector<std::string>{"tick", "message"}
                                            : c.tick > Nanos(0) ? std::vector<std::string>{"message", "tick"}
                                                                : std::vector<std::string>{"message"};
    EXPECT_EQ(order, served);
}

// The wait is bounded: a tick 20 ms after the message (3 and 23) is still waited for, one 21 ms
// after (3 and 24) is not. A tick before the message sets the wake by itself, at 10 for a message
// at 15.
INSTANTIATE_TEST_SUITE_P(
    EventLoop, FeedMessage,
    ::testing::Values(FeedCase{"ServedOnTheDisplayTick", 10ms, 3ms, true, 10ms, false},
                      FeedCase{"ServedOnATickJustWithinTheWait", 23ms, 3ms, true, 23ms, false},
                      FeedCase{"AfterTheTickWaitsForTheNextWakeUp", 10ms, 15ms, true, 10ms, false},
                      FeedCase{"ATickTooFarAfterWakesForTheMessage", 24ms, 3ms, true, 3ms, true},
                      FeedCase{"NoTickWakesForTheMessage", 0ms, 3ms, true, 3ms, true},
                      FeedCase{"AnOrdinaryMessageAlwaysWakes", 10ms, 3ms, false, 3ms, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Inside a tick's handler no other tick is served: a feed message posted there cannot wait for one.
TEST(EventLoop, AFeedMessagePostedInsideATickWakesForItself) {
    SimClock clock;
    EventLoop loop(clock);
    Timer timer(loop, "tick", 10ms);
    int owner = 0;
    std::optional<Nanos> wake;
    timer.OnTimer = [&] {
        loop.PostFeed(clock.Now() + 1ms, &owner, [] {});
        // Asked while the tick is still being handled: the answer is 11 ms, the message's own
        // time, although the timer's next tick is due at 20.
        wake = loop.ArmWake();
    };
    timer.SetEnabled(true);
    loop.RunUntil([&] { return wake.has_value(); }, 15ms);
    EXPECT_EQ(wake, std::optional<Nanos>(11ms));
}

TEST(EventLoop, WithdrawDropsEveryMessageOfItsOwnerAndNoOther) {
    SimClock clock;
    EventLoop loop(clock);
    int mine = 0;
    int theirs = 0;
    std::vector<std::string> served;
    loop.PostFeed(1ms, &mine, [&] { served.push_back("mine 1"); });
    loop.PostFeed(1ms, &theirs, [&] { served.push_back("theirs"); });
    loop.PostAt(2ms, [&] { served.push_back("ordinary"); });
    loop.PostFeed(3ms, &mine, [&] { served.push_back("mine 3"); });
    // Removes both waiting messages of mine, at 1 and 3 ms. It has no hold on later posts, so the
    // one at 4 ms is served.
    loop.Withdraw(&mine);
    loop.PostFeed(4ms, &mine, [&] { served.push_back("mine after"); });
    loop.RunUntil([] { return false; }, 10ms);
    EXPECT_EQ(served, (std::vector<std::string>{"theirs", "ordinary", "mine after"}));
}

}  // namespace
}  // namespace korvane::ui
