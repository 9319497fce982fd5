/*
 * Feeds HitCounters sample buffers with a threshold and checks the running count of loud samples,
 * the level of the last sample and the position of the first loud one. Positions count from the
 * start of the ride and run on across buffers. A loud sample leaves a pending hit, which Absorb
 * takes, so that a later buffer can mark a first hit of its own.
 */
#include "audio/HitCounters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/LevelMeter.h"

namespace korvane {
namespace {

TEST(HitCounters, AnEmptyBufferLeavesTheReadingAndCountsNothing) {
    HitCounters heard;
    // The levels are 0 and 40, both below the threshold, so only the level, the last sample and
    // the position move.
    heard.Meter(std::vector<std::int16_t>{900, 4900}, 80);
    heard.Meter({}, 80);
    EXPECT_EQ(heard.Level(), 40);
    EXPECT_EQ(heard.LastSample(), 4900);
    EXPECT_EQ(heard.HitCount(), 0);
    EXPECT_EQ(heard.RideSample(), 2);
}

TEST(HitCounters, ALevelAtTheThresholdIsQuietOneAboveIsLoud) {
    HitCounters heard;
    // Levels 80 and 81.
    heard.Meter(std::vector<std::int16_t>{8900, 9000, 8900}, 80);
    EXPECT_EQ(heard.HitCount(), 1);
    EXPECT_TRUE(heard.Pending());
    // Positions count from zero, so the 9000 is at 1; the level is that of the last sample, 80,
    // not the highest.
    EXPECT_EQ(heard.FirstHitSample(), 1);
    EXPECT_EQ(heard.Level(), 80);
}

TEST(HitCounters, ArmingAndResetClearWhatTheyOwnAndKeepThePosition) {
    HitCounters heard;
    heard.Meter(std::vector<std::int16_t>(50, 30000), 80);
    // With the first pass absorbed, the next loud sample marks a new one, at position 50 instead
    // of 0.
    heard.Absorb();
    heard.Meter(std::vector<std::int16_t>{30000, 30000}, 80);
    ASSERT_TRUE(heard.Pending());
    heard.ClearLevel();
    EXPECT_EQ(heard.Level(), 0);
    EXPECT_TRUE(heard.Pending());
    EXPECT_EQ(heard.HitCount(), 52);
    heard.Reset();
    EXPECT_FALSE(heard.Pending());
    EXPECT_EQ(heard.HitCount(), 0);
    // Reset leaves the position and the old first hit as they were: 50 and 2 samples have been
    // metered.
    EXPECT_EQ(heard.RideSample(), 52);
    EXPECT_EQ(heard.FirstHitSample(), 50);
    // The first loud sample after the reset marks the next pass.
    heard.Meter(std::vector<std::int16_t>{900, 30000}, 80);
    // Metering resumes at position 52 with the quiet 900, so the loud sample is at 53.
    EXPECT_EQ(heard.FirstHitSample(), 53);
}

// Every sample value, metered in buffers of several sizes, against the level of each sample compared
// one by one: the count and the first loud sample of each buffer, at thresholds from none to all.
class HitCountersThreshold : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(HitCountersThreshold, CountsAndFirstHitAgreeWithEachSamplesLevel) {
    const std::int32_t threshold = GetParam();
    std::vector<std::int16_t> all;
    // Each value twice, rising then falling, so that loud and quiet stretches begin at every edge.
    for (std::int32_t v = -32768; v <= 32767; ++v) all.push_back(static_cast<std::int16_t>(v));
    // The falling run takes every third value and still ends on -32768, since 65535 divides by 3.
    for (std::int32_t v = 32767; v >= -32768; v -= 3) all.push_back(static_cast<std::int16_t>(v));
    // None of these sizes divides the 87382 samples, so the last buffer is a short one: 82 samples
    // for a size of 100.
    for (const std::size_t size : {std::size_t{100}, std::size_t{17}, std::size_t{5100}}) {
        HitCounters heard;
        std::int64_t expectedCount = 0;
        for (std::size_t at = 0; at < all.size(); at += size) {
            const std::size_t n = std::min(size, all.size() - at);
            const std::span<const std::int16_t> buffer(all.data() + at, n);
            std::optional<std::int64_t> first;
            for (std::size_t i = 0; i < n; ++i) {
                if (SampleLevel(buffer[i]) <= threshold) continue;
                // The counters are new for each size, so the offset in `all` is also the position
                // in the ride.
                if (!first) first = static_cast<std::int64_t>(at + i);
                ++expectedCount;
            }
            heard.Meter(buffer, threshold);
            ASSERT_EQ(heard.HitCount(), static_cast<std::int32_t>(expectedCount)) << "at " << at;
            ASSERT_EQ(heard.Pending(), first.has_value()) << "at " << at;
            if (first) {
                // Checked only after a hit in this buffer, because without one an earlier position
                // may still stand.
                ASSERT_EQ(heard.FirstHitSample(), *first) << "at " << at;
            }
            ASSERT_EQ(heard.Level(), SampleLevel(buffer.back()));
            // Without this a hit would stay pending into the next buffer, and Pending could not be
            // compared buffer by buffer.
            heard.Absorb();
        }
    }
}

// At -1 even level 0 is loud. The highest level is 337, that of -32768, so 336 still lets some
// samples through while 337 and 400 let none.
INSTANTIATE_TEST_SUITE_P(Thresholds, HitCountersThreshold,
                         ::testing::Values(-1, 0, 1, 10, 80, 100, 336, 337, 400),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                             // A minus sign is not allowed in a test name.
                             return info.param < 0 ? std::string("Negative")
                                                   : "T" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace korvane
