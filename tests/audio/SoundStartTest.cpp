#include "audio/SoundStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Buffers of one size coming in after a Start at 0, at the moments given: which are placed (with the
// silence before the first) and which are sound from before the Start.
struct StartCase {
    const char* name;
    std::int64_t samples;
    std::vector<ui::Nanos> arrivals;
    std::int64_t silence;
    // The number of buffers left out as sound from before the Start.
    int beforeStart;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(SoundStartTest, PlacesEachBufferAtTheRaceTimeItCameIn) {
    const StartCase& c = GetParam();
    SoundStart start;
    start.Begin(ui::Nanos(5s));
    std::int64_t silence = 0;
    int beforeStart = 0;
    for (const ui::Nanos at : c.arrivals) {
        const SoundStart::Placed placed = start.Buffer(ui::Nanos(5s) + at, c.samples);
        if (placed.beforeStart) ++beforeStart;
        silence += placed.silence;
    }
    EXPECT_EQ(silence, c.silence);
    EXPECT_EQ(beforeStart, c.beforeStart);
}

// Every 100 samples (4.5 ms) from `first` on, `count` of them, `together` at a time.
std::vector<ui::Nanos> Paced(ui::Nanos first, int count, int together = 1) {
    std::vector<ui::Nanos> at;
    for (int i = 0; i < count; ++i)
        at.push_back(first + (i / together) * together * 100 * 1'000'000'000ns / 22050);
    return at;
}

// 0.3 s of sound from before the Start, handed over at once 10 ms after it, then the sound at its pace.
std::vector<ui::Nanos> HeldThenPaced() {
    std::vector<ui::Nanos> at(66, 10ms);
    for (const ui::Nanos t : Paced(10ms + 100 * 1'000'000'000ns / 22050, 200)) at.push_back(t);
    return at;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundStartTest,
    ::testing::Values(
        // The first buffer at the pace of the sound: nothing before it.
        StartCase{"AtOnce", 100, Paced(100 * 1'000'000'000ns / 22050, 300), 0, 0},
        // The server took 0.65 s: that much silence less the buffer, in whole buffers.
        StartCase{"ServerTookItsTime", 100, Paced(650ms, 300), 14200, 0},
        // Fragments of 10 ms bring two or three buffers at once: none is left out.
        StartCase{"InFragments", 100, Paced(650ms, 300, 3), 14200, 0},
        // What the server held from before the Start is left out, but for the 20 ms a fragment may run
        // ahead (and the buffer of silence that puts the first where it came); the sound after it is
        // placed as it comes.
        StartCase{"HeldSoundFromBeforeTheStart", 100, HeldThenPaced(), 100, 61},
        // A large buffer full the moment the capture opened is sound from before the Start.
        StartCase{"LargeBufferFullAtOnce", 5100, {2ms, 2ms + 5100 * 1'000'000'000ns / 22050}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// After the first half second of its sound the capture is no longer watched: a sound card running a
// little ahead of the computer's clock loses nothing later in the ride.
TEST(SoundStart, WatchesOnlyTheFirstHalfSecond) {
    SoundStart start;
    start.Begin(ui::Nanos(0));
    for (const ui::Nanos at : Paced(100 * 1'000'000'000ns / 22050, 112)) start.Buffer(at, 100);
    EXPECT_FALSE(start.Watching());
    EXPECT_FALSE(start.Buffer(ui::Nanos(1ms), 100).beforeStart);
}

}  // namespace
}  // namespace korvane
