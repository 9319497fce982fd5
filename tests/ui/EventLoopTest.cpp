#include "ui/EventLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Error.h"
#include "ui/Timer.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;

TEST(EventLoop, CoincidingDeadlinesAreServedInCreationOrder) {
    SimClock clock;
    EventLoop loop(clock);
    std::vector<std::string> order;
    Timer a(loop, "a", 15625us), b(loop, "b", 1000ms);
    a.OnTimer = [&] { order.push_back("a"); };
    b.OnTimer = [&] { order.push_back("b"); };
    b.SetEnabled(true);
    a.SetEnabled(true);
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
    EXPECT_EQ(ErrorBoxText("what!"), "what!");
    EXPECT_EQ(ErrorBoxText("Нет входа"), "Нет входа.");
    EXPECT_EQ(ErrorBoxText(""), "");
}

TEST(EventLoop, PostedMessageAtAFutureTimeWaitsForIt) {
    SimClock clock;
    EventLoop loop(clock);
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
    t.SetEnabled(true);
    EXPECT_EQ(t.NextDeadline(), 130ms);
}

}  // namespace
}  // namespace korvane::ui
