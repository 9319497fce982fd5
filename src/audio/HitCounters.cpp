#include "audio/HitCounters.h"

#include "audio/LevelMeter.h"
#include "race/RideSamples.h"

namespace korvane {

void HitCounters::Meter(std::span<const std::int16_t> samples, std::int32_t threshold) {
    // The count only ever meets an equality test, so it may wrap; unsigned arithmetic keeps that defined.
    std::uint32_t hits = static_cast<std::uint32_t>(hitCount_);
    std::int32_t level = level_;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        level = SampleLevel(samples[i]);
        if (level > threshold) {
            // The first loud sample since the last Absorb is the moment of the pass that these hits
            // will yield, whatever absorbs them.
            if (static_cast<std::int32_t>(hits) == hitSeen_)
                firstHitSample_ = AddSamples(rideSample_, static_cast<std::int64_t>(i));
            ++hits;
        }
    }
    level_ = level;
    if (!samples.empty()) lastSample_ = samples.back();
    hitCount_ = static_cast<std::int32_t>(hits);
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
