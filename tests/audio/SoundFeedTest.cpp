// What the sound server's thread hands over, as the server input keeps it and fills the form's buffer
// with it. The server's side is played by direct calls in simulated time; the real server's thread is
// in PulseCaptureDeviceTest.
#include "audio/SoundFeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ui/Clock.h"
#include "ui/EventLoop.h"
#include "ui/Timer.h"

namespace korvane::audio {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kRing = 22050 * 30;  // 30 s of the capture format

// Samples no shift of which matches another stretch of them.
std::vector<std::int16_t> Noise(std::size_t count, std::uint32_t seed) {
    std::vector<std::int16_t> v(count);
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<std::int16_t>(seed >> 16);
    }
    return v;
}

struct Rig {
    ui::SimClock clock;
    ui::EventLoop loop{clock};
    SoundFeed feed{loop};
    std::vector<std::vector<std::int16_t>> completions;  // each completed buffer as it was at its completion

    Rig() {
        feed.Open(CaptureFormat{},
                  [this](std::span<std::int16_t> b) { completions.emplace_back(b.begin(), b.end()); });
    }
    // As the server does: in fragments of 10 ms.
    void Hand(const std::vector<std::int16_t>& samples) {
        for (std::size_t i = 0; i < samples.size(); i += 220)
            feed.Take(samples.data() + i, std::min<std::size_t>(220, samples.size() - i));
    }
};

TEST(SoundFeed, AHoldLongerThanTheRingKeepsTheNewest30Seconds) {
    Rig rig;
    rig.feed.Start();
    // The form holds its buffer for 31 s.
    const std::vector<std::int16_t> sound = Noise(kRing + 22050, 7);
    rig.Hand(sound);
    rig.loop.ProcessMessages();
    ASSERT_TRUE(rig.completions.empty());

    // Handed back, a buffer one sample longer than the ring takes all that is kept, the newest 30 s...
    std::vector<std::int16_t> buffer(kRing + 1);
    rig.feed.AddBuffer(buffer);
    rig.loop.ProcessMessages();
    EXPECT_TRUE(rig.completions.empty());
    // ...and completes with the next sample.
    const std::int16_t next = 12345;
    rig.feed.Take(&next, 1);
    rig.loop.ProcessMessages();
    ASSERT_EQ(rig.completions.size(), 1u);
    std::vector<std::int16_t> expected(sound.end() - static_cast<std::ptrdiff_t>(kRing), sound.end());
    expected.push_back(next);
    EXPECT_TRUE(rig.completions[0] == expected) << "not the newest 30 s";
}

TEST(SoundFeed, AGapTheServerReportsIsSilenceInItsPlace) {
    Rig rig;
    rig.feed.Start();
    std::vector<std::int16_t> buffer(180);
    rig.feed.AddBuffer(buffer);

    const std::vector<std::int16_t> before = Noise(100, 1);
    const std::vector<std::int16_t> after = Noise(50, 2);
    struct Fragment {
        const std::int16_t* data;
        std::size_t bytes;
    };
    // A piece of sound, a gap of 30 samples, a piece of sound.
    std::vector<Fragment> server = {{before.data(), 200}, {nullptr, 60}, {after.data(), 100}};
    std::size_t next = 0;
    int drops = 0;
    ReadFragments([&] { return (server.size() - next) * 2; },
                  [&](const void** data, std::size_t* bytes) {
                      *data = server[next].data;
                      *bytes = server[next].bytes;
                      return 0;
                  },
                  [&] {
                      ++next;
                      ++drops;
                  },
                  rig.feed);
    EXPECT_EQ(drops, 3);
    rig.loop.ProcessMessages();
    ASSERT_EQ(rig.completions.size(), 1u);
    std::vector<std::int16_t> expected = before;
    expected.insert(expected.end(), 30, 0);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(rig.completions[0], expected);
}

TEST(SoundFeed, AFailedPeekEndsTheReadingWithoutLettingGo) {
    Rig rig;
    rig.feed.Start();
    int drops = 0;
    ReadFragments([] { return std::size_t{440}; }, [](const void**, std::size_t*) { return -1; },
                  [&] { ++drops; }, rig.feed);
    EXPECT_EQ(drops, 0);
}

// The form resets the feed with its buffer in one of two places: full, its completion posted but not yet
// run, or partly filled.
struct ResetCase {
    const char* name;
    std::size_t handedBeforeReset;
};

void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

class ResetWithABufferOut : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetWithABufferOut, NothingReachesTheReleasedBufferAndTheNextStartBeginsAfresh) {
    Rig rig;
    std::vector<std::int16_t> released(100);
    rig.feed.AddBuffer(released);
    rig.feed.Start();
    rig.Hand(Noise(GetParam().handedBeforeReset, 3));
    rig.feed.Reset();
    // The form frees its buffer; the server goes on handing sound over until it is closed.
    std::fill(released.begin(), released.end(), std::int16_t{-7});
    rig.Hand(Noise(300, 4));
    rig.loop.ProcessMessages();
    EXPECT_TRUE(rig.completions.empty());
    EXPECT_EQ(released, std::vector<std::int16_t>(100, -7));

    // Started again with a new buffer, only sound from then on fills it.
    std::vector<std::int16_t> fresh(100);
    rig.feed.AddBuffer(fresh);
    rig.loop.ProcessMessages();
    EXPECT_TRUE(rig.completions.empty());
    rig.feed.Start();
    const std::vector<std::int16_t> sound = Noise(100, 5);
    rig.Hand(sound);
    rig.loop.ProcessMessages();
    ASSERT_EQ(rig.completions.size(), 1u);
    EXPECT_EQ(rig.completions[0], sound);
    EXPECT_EQ(released, std::vector<std::int16_t>(100, -7));
}

INSTANTIATE_TEST_SUITE_P(SoundFeed, ResetWithABufferOut,
                         ::testing::Values(ResetCase{"CompletionPosted", 150}, ResetCase{"PartlyFilled", 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// The form's loop serves a completion late (a driver waits for the next tick's wake-up): the buffer handed
// back fills at once from what is kept, and that completion is timed when its sound came in, so it is
// metered before the ticks that came after the sound, as it would have been had the loop woken for it.
struct ArrivalCase {
    const char* name;
    std::vector<std::size_t> fragments;  // handed over 1 ms apart from 0, in samples
    std::vector<std::string> order;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) {
    *os << c.name;
}

class LateLoop : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(LateLoop, AHandedBackBufferFilledFromWhatIsKeptIsTimedWhenItsSoundCame) {
    ui::SimClock clock;
    ui::EventLoop loop{clock};
    SoundFeed feed{loop};
    std::vector<std::int16_t> buffer(100);
    std::vector<std::string> order;
    int completions = 0;
    feed.Open(CaptureFormat{}, [&](std::span<std::int16_t> b) {
        order.push_back("buffer " + std::to_string(++completions));
        feed.AddBuffer(b);
    });
    ui::Timer tick(loop, "tick", 10ms);
    tick.OnTimer = [&] { order.push_back("tick"); };
    tick.SetEnabled(true);
    feed.AddBuffer(buffer);
    feed.Start();
    const std::vector<std::int16_t> sound = Noise(1000, 9);
    std::size_t handed = 0;
    for (std::size_t count : GetParam().fragments) {
        feed.Take(sound.data() + handed, count);
        handed += count;
        clock.AdvanceTo(clock.Now() + 1ms);
    }
    // The first wake-up after the sound: the tick at 10 ms.
    clock.AdvanceTo(12ms);
    loop.ProcessMessages();
    EXPECT_EQ(order, GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    SoundFeed, LateLoop,
    ::testing::Values(ArrivalCase{"OneFragmentOfTwoBuffersAndABit", {220}, {"buffer 1", "buffer 2", "tick"}},
                      ArrivalCase{"TwoFragments", {150, 150}, {"buffer 1", "buffer 2", "buffer 3", "tick"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundFeed, SoundHandedOverAfterATickIsMeteredAfterIt) {
    ui::SimClock clock;
    ui::EventLoop loop{clock};
    SoundFeed feed{loop};
    std::vector<std::int16_t> buffer(100);
    std::vector<std::string> order;
    feed.Open(CaptureFormat{}, [&](std::span<std::int16_t> b) {
        order.push_back("buffer");
        feed.AddBuffer(b);
    });
    ui::Timer tick(loop, "tick", 10ms);
    tick.OnTimer = [&] { order.push_back("tick"); };
    tick.SetEnabled(true);
    feed.AddBuffer(buffer);
    feed.Start();
    const std::vector<std::int16_t> sound = Noise(200, 10);
    feed.Take(sound.data(), 50);
    clock.AdvanceTo(11ms);
    // The second half of the first buffer and all of the second come after the tick at 10 ms.
    feed.Take(sound.data() + 50, 150);
    loop.ProcessMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "buffer", "buffer"}));
}

}  // namespace
}  // namespace korvane::audio
