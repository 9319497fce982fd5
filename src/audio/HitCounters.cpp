#include "audio/HitCounters.h"

#include <algorithm>

#include "audio/LevelMeter.h"
#include "race/RideSamples.h"

namespace korvane {

void HitCounters::Meter(std::span<const std::int16_t> samples, std::int32_t threshold) {
    if (samples.empty()) return;
    const LoudBounds bounds = LoudBoundsFor(threshold);
    const std::uint32_t loud = CountLoud(samples, bounds);
    // The count only ever meets an equality test, so it may wrap; unsigned arithmetic keeps that defined.
    const std::uint32_t hits = static_cast<std::uint32_t>(hitCount_);
    // The first loud sample since the last Absorb is the moment of the pass that these hits will yield,
    // whatever absorbs them: the loud sample that finds the count back at the absorbed one.
    const std::uint32_t untilSeen = static_cast<std::uint32_t>(hitSeen_) - hits;
    if (untilSeen < loud) {
        std::uint32_t k = 0;
        for (std::size_t n = 0; n < samples.size(); ++n) {
            if (!bounds.Loud(samples[n])) continue;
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

void HitCounters::AddSilence(std::int64_t count) {
    rideSample_ = AddSamples(rideSample_, count);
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
