/*
 * Checks how 16-bit samples become a sound level and a count of loud samples. Form tests set the
 * sliders, open the capture, write samples into the fake device's queued buffer, complete it and
 * run the loop, and only then read the level and hit count. The other tests call the level
 * function, the block counter and the hit counters directly, comparing the first two with a slower
 * calculation done sample by sample. The expected numbers share one rule: a level is the distance
 * from 9 of the sample divided by 100, rounded with ties to even.
 */
#include "audio/LevelMeter.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/HitCounters.h"
#include "support/FormFixture.h"
#include "support/HeardSound.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// One buffer through the whole path: the fake device fills it, the loop delivers it to the meter.
struct MeterCase {
    const char* name;
    int sensitivity;                 // sensitivitySlider
    int bufferSize;                  // bufferSlider
    std::int16_t fill;               // every sample...
    std::vector<std::int16_t> head;  // ...but these at the start
    std::vector<std::int16_t> tail;  // ...and these at the end
    // Level expected from the buffer's last sample alone. For 1250, 12.5 rounds to the even 12 and
    // gives 3; for 1251, 12.51 rounds to 13 and gives 4.
    std::int32_t level;
    // Hits this buffer adds, without the 41 counted beforehand. A sample is a hit when its level
    // is above ten times the sensitivity: at 1, 1950 gives level 11 and counts, while 1949 gives
    // 10 and does not.
    std::int32_t hits;
};

class Meter : public ::testing::TestWithParam<MeterCase> {};

TEST_P(Meter, CountsLoudSamplesAndTakesTheLevelOfTheLastOne) {
    const MeterCase& c = GetParam();
    test::FormFixture fx;
    MainForm& f = *fx.form;
    // Both sliders are set before the capture opens, because the length of the queued buffer
    // checked below follows from the slider's position.
    f.Ui().bufferSlider.SetPosition(c.bufferSize);
    f.Ui().sensitivitySlider.SetPosition(c.sensitivity);
    // The buffer's hits add to those counted before.
    test::Hear(f.Heard(), 41, 900);
    f.OpenCapture();
    const std::size_t n = fx.device.Queued().size();
    // Position 0 gives 100 samples and position 10 gives 5100. A mismatch stops the test here,
    // before the tail's start is computed by an unsigned subtraction from n.
    ASSERT_EQ(n, static_cast<std::size_t>(c.bufferSize * 500 + 100));
    // The fill goes first so that head and tail can overwrite it; where those two overlap, the
    // tail wins.
    for (std::size_t i = 0; i < n; ++i) fx.device.SetSample(i, c.fill);
    for (std::size_t i = 0; i < c.head.size(); ++i) fx.device.SetSample(i, c.head[i]);
    for (std::size_t i = 0; i < c.tail.size(); ++i) fx.device.SetSample(n - c.tail.size() + i, c.tail[i]);
    fx.device.Complete();
    fx.loop.ProcessMessages();
    EXPECT_EQ(f.Heard().Level(), c.level);
    EXPECT_EQ(f.Heard().HitCount(), 41 + c.hits);
}

// Length of the buffer at slider position 0, so a row with this many hits expects the whole buffer
// to be loud.
constexpr int kAll = 100;

// The rows sit on both sides of each rounding edge and threshold. Negative samples reach a
// threshold sooner because of the offset of 9: at sensitivity 10, -9150 rounds to -92 and 10950 to
// 110, and both give level 101. The names become test names, so they must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    LevelMeter, Meter,
    ::testing::Values(MeterCase{"Silence", 8, 0, 0, {}, {}, 9, 0},
                      MeterCase{"SilenceAtTheMostSensitive", 1, 0, 0, {}, {}, 9, 0},
                      MeterCase{"RestingAt900", 8, 0, 900, {}, {}, 0, 0},
                      MeterCase{"P1Plus1950IsLoud", 1, 0, 1950, {}, {}, 11, kAll},
                      MeterCase{"P1Plus1949IsNot", 1, 0, 1949, {}, {}, 10, 0},
                      MeterCase{"P1Minus150IsLoud", 1, 0, -150, {}, {}, 11, kAll},
                      MeterCase{"P1Minus149IsNot", 1, 0, -149, {}, {}, 10, 0},
                      MeterCase{"P10Plus10950IsLoud", 10, 0, 10950, {}, {}, 101, kAll},
                      MeterCase{"P10Plus10949IsNot", 10, 0, 10949, {}, {}, 100, 0},
                      MeterCase{"P10Minus9150IsLoud", 10, 0, -9150, {}, {}, 101, kAll},
                      MeterCase{"P10Minus9149IsNot", 10, 0, -9149, {}, {}, 100, 0},
                      MeterCase{"Halfway1250GoesDown", 8, 0, 1250, {}, {}, 3, 0},
                      MeterCase{"Above1251GoesUp", 8, 0, 1251, {}, {}, 4, 0},
                      MeterCase{"Halfway850GoesDown", 8, 0, 850, {}, {}, 1, 0},
                      MeterCase{"Above851GoesUp", 8, 0, 851, {}, {}, 0, 0},
                      MeterCase{"Below949GoesDown", 8, 0, 949, {}, {}, 0, 0},
                      MeterCase{"Halfway950GoesUp", 8, 0, 950, {}, {}, 1, 0},
                      MeterCase{"HalfwayMinus250GoesUp", 1, 0, -250, {}, {}, 11, kAll},
                      MeterCase{"LoudEarlyQuietLast", 8, 0, 0, {30000}, {}, 9, 1},
                      MeterCase{"LoudLastOfTheLargest", 8, 10, 0, {}, {30000}, 291, 1},
                      MeterCase{"EverySampleOfTheLargest", 8, 10, -20000, {}, {}, 209, 5100},
                      MeterCase{"QuietLastAfterLoudRun", 8, 0, -32768, {}, {900}, 0, kAll - 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A full-scale square wave is loud at every sensitivity; the level is that of its last half-wave.
class SquareWave : public ::testing::TestWithParam<int> {};

TEST_P(SquareWave, IsLoudThroughoutAtEverySensitivity) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().sensitivitySlider.SetPosition(GetParam());
    f.OpenCapture();
    for (bool endHigh : {true, false}) {
        // Hits accumulate over both passes, so each pass is judged by its difference.
        const std::int32_t before = f.Heard().HitCount();
        const std::size_t n = fx.device.Queued().size();
        for (std::size_t i = 0; i < n; ++i) {
            // The last index, n - 1, never has the parity of n, so the comparison is false there
            // and the last sample is high exactly when endHigh is set, whether n is odd or even.
            const bool high = (i % 2 == n % 2) != endHigh;
            fx.device.SetSample(i, high ? std::int16_t{32767} : std::int16_t{-32768});
        }
        fx.device.Complete();
        fx.loop.ProcessMessages();
        EXPECT_EQ(f.Heard().HitCount() - before, 100);
        // 32767 rounds to 328 and gives 319; -32768 rounds to -328 and gives 337.
        EXPECT_EQ(f.Heard().Level(), endHigh ? 319 : 337);
    }
}

// The range excludes its end, so sensitivities 1 to 10 run.
INSTANTIATE_TEST_SUITE_P(LevelMeter, SquareWave, ::testing::Range(1, 11),
                         [](const auto& info) { return "P" + std::to_string(info.param); });

TEST(LevelMeter, IntegerLevelsMatchTheRoundedQuotientForEverySample) {
    // nearbyint follows the current rounding mode, so the reference below is valid only while that
    // is to nearest, ties to even.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    // The counter is an int because a 16-bit one could never pass its own maximum to end the loop.
    for (int s = std::numeric_limits<std::int16_t>::min(); s <= std::numeric_limits<std::int16_t>::max();
         ++s) {
        const auto rounded = static_cast<std::int64_t>(std::nearbyint(s / 100.0));
        ASSERT_EQ(SampleLevel(static_cast<std::int16_t>(s)), std::llabs(rounded - 9)) << s;
    }
}

TEST(LevelMeter, TheSensitivityIsReadForEachBuffer) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Ui().sensitivitySlider.SetPosition(10);
    f.OpenCapture();
    const auto feed = [&](std::int16_t value) {
        for (std::size_t i = 0; i < fx.device.Queued().size(); ++i) fx.device.SetSample(i, value);
        fx.device.Complete();
        fx.loop.ProcessMessages();
    };
    // 5000 has level 41, below the threshold of 100 at sensitivity 10.
    feed(5000);
    EXPECT_EQ(f.Heard().HitCount(), 0);
    // The next buffer is already queued when the slider moves. Its samples count as loud only if
    // the threshold, now 30, is taken at delivery and not when the buffer was queued.
    f.Ui().sensitivitySlider.SetPosition(3);
    feed(5000);
    EXPECT_EQ(f.Heard().HitCount(), 100);
}

// The vector count against one sample at a time, on blocks of every length around the lane width, the
// longest buffer, and a block long enough to fill a lane's counter many times over.
struct CountCase {
    const char* name;
    std::size_t length;
    std::int32_t threshold;
    // Found by GoogleTest through the argument's type; it prints the name in place of the struct's
    // raw bytes.
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class CountLoudCase : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountLoudCase, CountsWhatEachSampleSays) {
    const CountCase& c = GetParam();
    const LoudBounds bounds = LoudBoundsFor(c.threshold);
    std::vector<std::int16_t> samples(c.length);
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (std::int16_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        // The upper half is used because the low bits of such a generator repeat after short
        // periods.
        s = static_cast<std::int16_t>(state >> 16);
    }
    for (std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        // A subspan starting past the end is undefined, so the empty case runs only from 0. A
        // start equal to the length would be valid and give an empty block.
        if (start > samples.size()) continue;
        const std::span<const std::int16_t> block = std::span<const std::int16_t>(samples).subspan(start);
        std::uint32_t expected = 0;
        for (const std::int16_t s : block) expected += bounds.Loud(s) ? 1u : 0u;
        EXPECT_EQ(CountLoud(block, bounds), expected) << "from " << start;
    }
    // The lowest sample has level 337, above the highest threshold in the list, 300, so the count
    // must equal the length. With no quiet samples, this block drives the counters hardest.
    const std::vector<std::int16_t> loud(c.length, std::numeric_limits<std::int16_t>::min());
    EXPECT_EQ(CountLoud(loud, bounds), c.length);
}

// Lengths 15, 16 and 33 fall below, on and past whole groups of 16. The last case has 2097141
// samples, which leaves five over after the groups of 16.
INSTANTIATE_TEST_SUITE_P(LevelMeter, CountLoudCase,
                         ::testing::Values(CountCase{"Empty", 0, 80}, CountCase{"Short", 15, 80},
                                           CountCase{"OneLaneBlock", 16, 80}, CountCase{"Odd", 33, 8},
                                           CountCase{"SmallestBuffer", 100, 0},
                                           CountCase{"LongestBuffer", 5100, 80},
                                           CountCase{"LongestBufferLeastSensitive", 5100, 300},
                                           CountCase{"PastALanesCounter", 16 * 65535 * 2 + 21, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelMeter, TheHitCountWrapsAround) {
    HitCounters heard(std::numeric_limits<std::int32_t>::max() - 10);
    heard.Meter(std::vector<std::int16_t>(100, 30000), 80);
    // Ten hits reach the maximum, the eleventh wraps to the minimum, and the other 89 count up
    // from there.
    EXPECT_EQ(heard.HitCount(), std::numeric_limits<std::int32_t>::min() + 89);
    EXPECT_TRUE(heard.Pending());
    heard.Absorb();
    EXPECT_FALSE(heard.Pending());
}

}  // namespace
}  // namespace korvane
