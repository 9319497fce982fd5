#include "audio/HitCounters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvane {
namespace {

TEST(HitCounters, AnEmptyBufferLeavesTheReadingAndCountsNothing) {
    HitCounters heard;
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
    EXPECT_EQ(heard.FirstHitSample(), 1);
    EXPECT_EQ(heard.Level(), 80);
}

TEST(HitCounters, ArmingAndResetClearWhatTheyOwnAndKeepThePosition) {
    HitCounters heard;
    heard.Meter(std::vector<std::int16_t>(50, 30000), 80);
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
    EXPECT_EQ(heard.RideSample(), 52);
    EXPECT_EQ(heard.FirstHitSample(), 50);
    // The first loud sample after the reset marks the next pass.
    heard.Meter(std::vector<std::int16_t>{900, 30000}, 80);
    EXPECT_EQ(heard.FirstHitSample(), 53);
}

}  // namespace
}  // namespace korvane
