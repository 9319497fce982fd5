// The sound's way into the form allocates nothing once it runs: every buffer of the smallest size (220 a
// second) crosses from the server's side to the loop's through a feed that reuses what it has. This
// program counts every allocation of the process, so it is a program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "audio/SoundFeed.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"
#include "ui/Timer.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace korvane::audio {
namespace {

using namespace std::chrono_literals;

// As the server hands sound over (fragments of 10 ms) and the form hands each buffer back, with the
// display tick of a ride among the completions and the loop serving them on that tick's wake-up.
TEST(FeedAllocation, ARunningFeedAllocatesNothingPerBuffer) {
    ui::SimClock clock;
    ui::EventLoop loop{clock};
    SoundFeed feed{loop};
    std::vector<std::int16_t> buffer(100);
    long completed = 0;
    feed.Open(CaptureFormat{}, [&](std::span<std::int16_t> b) {
        ++completed;
        feed.AddBuffer(b);
    });
    ui::Timer tick(loop, "displayTick", 10ms);
    tick.OnTimer = [] {};
    tick.SetEnabled(true);
    feed.AddBuffer(buffer);
    feed.Start();
    const std::vector<std::int16_t> fragment(220, 1000);
    auto run = [&](int fragments) {
        for (int i = 0; i < fragments; ++i) {
            feed.Take(fragment.data(), fragment.size());
            clock.AdvanceTo(clock.Now() + 10ms);
            loop.ProcessMessages();
        }
    };
    run(20);  // the loop's queue reaches the size it keeps
    const long before = allocations.load();
    const long completedBefore = completed;
    run(1000);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(completed - completedBefore, 2200);
}

}  // namespace
}  // namespace korvane::audio
