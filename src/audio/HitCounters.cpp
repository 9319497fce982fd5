#include "audio/HitCounters.h"

#include <algorithm>

#include "audio/LevelMeter.h"
#include "race/RideSamples.h"

namespace korvane {

namespace {

// The samples whose level is above a threshold are those below `low` or above `high`: the level falls
// and then rises again as the sample goes up (it is the distance of a rounded quotient from 9), so a
// sample's loudness is two comparisons, which the compiler does many at a time.
struct LoudBounds {
    std::int32_t low;
    std::int32_t high;
};

LoudBounds BoundsFor(std::int32_t threshold) {
    // The quotient never falls as the sample rises: the first sample at or above the rest point whose
    // level passes the threshold, and the last one below it.
    std::int32_t high = 32767;
    std::int32_t lo = 900;
    std::int32_t hi = 32768;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (SampleLevel(static_cast<std::int16_t>(mid)) > threshold) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    high = lo - 1;
    lo = -32769;
    hi = 900;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo + 1) / 2;
        if (SampleLevel(static_cast<std::int16_t>(mid)) > threshold) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return {lo + 1, high};
}

// The form meters every buffer with one of a few thresholds: the bounds are looked up, not searched.
LoudBounds CachedBounds(std::int32_t threshold) {
    thread_local std::int32_t cachedThreshold = -1;
    thread_local LoudBounds cached = BoundsFor(-1);
    if (threshold != cachedThreshold) {
        cached = BoundsFor(threshold);
        cachedThreshold = threshold;
    }
    return cached;
}

}  // namespace

void HitCounters::Meter(std::span<const std::int16_t> samples, std::int32_t threshold) {
    if (samples.empty()) return;
    const LoudBounds bounds = CachedBounds(threshold);
    const std::int32_t low = bounds.low;
    const std::int32_t high = bounds.high;
    // Sixteen at a time: a loop of a fixed count, which the compiler turns into vector instructions.
    constexpr std::size_t kLanes = 16;
    const std::int16_t low16 = static_cast<std::int16_t>(std::max(low, -32768));
    const std::int16_t high16 = static_cast<std::int16_t>(high);
    std::uint32_t loud = 0;
    std::size_t i = 0;
    for (; i + kLanes <= samples.size(); i += kLanes) {
        std::uint16_t lanes = 0;
        for (std::size_t j = 0; j < kLanes; ++j)
            lanes += static_cast<std::uint16_t>(samples[i + j] < low16 || samples[i + j] > high16);
        loud += lanes;
    }
    for (; i < samples.size(); ++i) loud += static_cast<std::uint32_t>(samples[i] < low || samples[i] > high);
    // The count only ever meets an equality test, so it may wrap; unsigned arithmetic keeps that defined.
    const std::uint32_t hits = static_cast<std::uint32_t>(hitCount_);
    // The first loud sample since the last Absorb is the moment of the pass that these hits will yield,
    // whatever absorbs them: the loud sample that finds the count back at the absorbed one.
    const std::uint32_t untilSeen = static_cast<std::uint32_t>(hitSeen_) - hits;
    if (untilSeen < loud) {
        std::uint32_t k = 0;
        for (std::size_t n = 0; n < samples.size(); ++n) {
            if (samples[n] >= low && samples[n] <= high) continue;
            if (k++ == untilSeen) {
                firstHitSample_ = AddSamples(rideSample_, static_cast<std::int64_t>(n));
                break;
            }
        }
    }
    level_ = SampleLevel(samples.back());
    lastSample_ = samples.back();
    hitCount_ = static_cast<std::int32_t>(hits + loud);
    rideSample_ = AddSamples(rideSample_, static_cast<std::int64_t>(samples.size()));
}

void HitCounters::Reset() {
    hitSeen_ = 0;
    hitCount_ = 0;
    level_ = 0;
}

void HitCounters::StartRide() {
    firstHitSample_ = SubtractSamples(firstHitSample_, rideSample_);
    rideSample_ = 0;
}

void HitCounters::RestorePosition(std::int64_t rideSample) {
    rideSample_ = rideSample;
    firstHitSample_ = rideSample;
}

}  // namespace korvane
