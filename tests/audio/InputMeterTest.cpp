#include "audio/InputMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "audio/HitCounters.h"
#include "audio/LevelMeter.h"

namespace korvane::audio {
namespace {

constexpr std::int32_t kThreshold = 80;  // sensitivity 8

// A tone whose every sample has the level `level`: the quotient swings to either side of 9.
std::vector<std::int16_t> Tone(std::int32_t level, std::size_t samples) {
    std::vector<std::int16_t> tone(samples);
    for (std::size_t i = 0; i < samples; ++i)
        tone[i] = static_cast<std::int16_t>((i % 2 == 0 ? 9 + level : 9 - level) * 100);
    return tone;
}

std::vector<std::int16_t> Silence(std::size_t samples) {
    return std::vector<std::int16_t>(samples, 0);
}

std::vector<std::int16_t> Click(std::int16_t loud = -20000) {
    std::vector<std::int16_t> block = Silence(300);
    std::fill(block.begin() + 100, block.begin() + 160, loud);
    return block;
}

struct BlockCase {
    const char* name;
    std::vector<std::int16_t> block;
    std::int32_t level;  // the highest over the last 50 ms
    std::int32_t sounds;
};

class MeterBlock : public ::testing::TestWithParam<BlockCase> {};

// The page's meter and the race's, fed the same blocks, agree on every level and every loud sample.
TEST_P(MeterBlock, AgreesWithTheRaceMeter) {
    const BlockCase& c = GetParam();
    InputMeter meter;
    HitCounters race;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        meter.Feed(c.block, kThreshold);
        race.Meter(c.block, kThreshold);
        EXPECT_EQ(meter.LastLevel(), race.Level());
        EXPECT_EQ(meter.LoudSamples(), race.HitCount());
        EXPECT_EQ(meter.Level(), c.level);
        // The same sound repeated 300 samples later is still the one sound.
        EXPECT_EQ(meter.Sounds(), c.sounds);
    }
    std::int32_t loudest = 0;
    for (const std::int16_t s : c.block) loudest = std::max(loudest, SampleLevel(s));
    EXPECT_EQ(meter.Peak(), loudest);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MeterBlock,
    ::testing::Values(BlockCase{"Silence", Silence(735), 9, 0}, BlockCase{"Click", Click(), 209, 1},
                      BlockCase{"PositiveClick", Click(20000), 191, 1},
                      BlockCase{"ToneBelowTheThreshold", Tone(kThreshold - 1, 735), kThreshold - 1, 0},
                      BlockCase{"ToneAtTheThreshold", Tone(kThreshold, 735), kThreshold, 0},
                      BlockCase{"ToneAboveTheThreshold", Tone(kThreshold + 1, 735), kThreshold + 1, 1},
                      BlockCase{"LoudestSample", std::vector<std::int16_t>(10, -32768), 337, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The meter as it is defined, a sample at a time: the plain reading its faster counting must agree with.
class SampleBySampleMeter {
  public:
    void Feed(const std::vector<std::int16_t>& samples, std::int32_t threshold) {
        for (const std::int16_t s : samples) {
            const std::int32_t level = SampleLevel(s);
            window_.push_back(level);
            if (window_.size() > InputMeter::kWindowSamples) window_.pop_front();
            if (level > threshold) {
                ++loud_;
                if (quiet_ >= InputMeter::kQuietSamples) ++sounds_;
                quiet_ = 0;
            } else {
                ++quiet_;
            }
        }
    }
    std::int32_t Level() const {
        return window_.empty() ? 0 : *std::max_element(window_.begin(), window_.end());
    }
    std::int64_t loud_ = 0;
    std::int32_t sounds_ = 0;

  private:
    std::deque<std::int32_t> window_;
    std::int64_t quiet_ = InputMeter::kQuietSamples;
};

// Blocks of every size (empty, shorter than the window, longer), of silence, noise and clicks at both
// extremes, with the threshold moved now and then.
TEST(InputMeter, AgreesSampleBySampleOverManyBlocks) {
    std::mt19937 random(19);
    InputMeter meter;
    SampleBySampleMeter plain;
    std::int32_t threshold = kThreshold;
    for (int block = 0; block < 3000; ++block) {
        SCOPED_TRACE(block);
        const std::size_t sizes[] = {0, 1, 15, 16, 17, 100, 735, 1101, 1102, 1103, 3000};
        std::vector<std::int16_t> samples(sizes[random() % std::size(sizes)]);
        const unsigned kind = random() % 4;
        for (std::int16_t& s : samples) {
            if (kind == 0) s = 0;
            if (kind == 1) s = static_cast<std::int16_t>(static_cast<int>(random() % 4001) - 2000 + 900);
            if (kind >= 2) s = static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
            if (kind == 3 && random() % 50 != 0) s = 900;
        }
        if (block % 97 == 0) threshold = static_cast<std::int32_t>(random() % 12) * 10;
        meter.Feed(samples, threshold);
        plain.Feed(samples, threshold);
        ASSERT_EQ(meter.Level(), plain.Level());
        ASSERT_EQ(meter.LoudSamples(), plain.loud_);
        ASSERT_EQ(meter.Sounds(), plain.sounds_);
        if (!samples.empty()) {
            ASSERT_EQ(meter.LastLevel(), SampleLevel(samples.back()));
        }
    }
}

TEST(InputMeter, TheLevelCoversTheLast50msOnly) {
    InputMeter meter;
    meter.Feed(Click(), kThreshold);
    // The click's last loud sample is 140 samples before the block's end.
    meter.Feed(Silence(InputMeter::kWindowSamples - 141), kThreshold);
    EXPECT_EQ(meter.Level(), 209);
    meter.Feed(Silence(1), kThreshold);
    EXPECT_EQ(meter.Level(), 9);
}

TEST(InputMeter, ThePeakIsHeldForASecondThenFollowsTheLevel) {
    InputMeter meter;
    meter.Feed(Click(), kThreshold);
    for (int i = 0; i < 29; ++i) meter.Feed(Silence(735), kThreshold);
    EXPECT_EQ(meter.Level(), 9);
    EXPECT_EQ(meter.Peak(), 209) << "held less than a second";
    meter.Feed(Silence(735), kThreshold);
    EXPECT_EQ(meter.Peak(), 9);
    // A louder sound takes the hold at once, a softer one only once it has run out.
    meter.Feed(Tone(50, 735), kThreshold);
    EXPECT_EQ(meter.Peak(), 50);
    meter.Feed(Tone(40, 735), kThreshold);
    EXPECT_EQ(meter.Peak(), 50);
}

TEST(InputMeter, SoundsAreCountedAfter100msOfQuietAndTheCountResets) {
    InputMeter meter;
    // Taps 50 ms apart ring as one sound; 100 ms of quiet makes the next a sound of its own.
    meter.Feed(Click(), kThreshold);
    meter.Feed(Silence(1102 - 300), kThreshold);
    meter.Feed(Click(), kThreshold);
    EXPECT_EQ(meter.Sounds(), 1);
    meter.Feed(Silence(InputMeter::kQuietSamples - 241), kThreshold);
    meter.Feed(Click(), kThreshold);
    EXPECT_EQ(meter.Sounds(), 1);
    meter.Feed(Silence(InputMeter::kQuietSamples - 240), kThreshold);
    meter.Feed(Click(), kThreshold);
    EXPECT_EQ(meter.Sounds(), 2);
    const std::uint64_t before = meter.Generation();
    meter.ResetCount();
    EXPECT_NE(meter.Generation(), before);
    EXPECT_EQ(meter.Sounds(), 0);
    EXPECT_EQ(meter.LoudSamples(), 0);
    EXPECT_EQ(meter.Level(), 209) << "the level is no count";
    meter.Clear();
    EXPECT_EQ(meter.Level(), 0);
    EXPECT_EQ(meter.Peak(), 0);
}

}  // namespace
}  // namespace korvane::audio
