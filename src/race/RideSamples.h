#pragma once

#include <cstddef>
#include <cstdint>

#include "race/RaceState.h"

namespace korvane {

inline constexpr int kRideSampleRate = 22050;

// The meter calls this for every loud sample, before it raises HitCount. The first loud sample after
// the detector last brought HitSeen level with HitCount is the moment of the pass that those hits will
// yield, whatever absorbed them (a pass, the dead time, the filter, a reset or the autostart).
// `hitCount` is HitCount as it stands before this sample is counted.
inline void NoteLoudSample(RaceState& rs, std::int32_t hitCount, std::size_t indexInBuffer) {
    if (hitCount == rs.HitSeen) rs.FirstHitSample = rs.RideSample + static_cast<std::int64_t>(indexInBuffer);
}

// The meter calls this once per buffer, after its loop.
inline void CountMeteredSamples(RaceState& rs, std::size_t samples) {
    rs.RideSample += static_cast<std::int64_t>(samples);
}

// A fresh Start: positions count from here. A hit still pending from before the Start (Autostart armed)
// keeps its true moment, which then lies before the ride's start.
inline void StartRideSamples(RaceState& rs) {
    rs.FirstHitSample -= rs.RideSample;
    rs.RideSample = 0;
}

inline double RideSampleSeconds(std::int64_t sample) {
    return static_cast<double>(sample) / kRideSampleRate;
}

}  // namespace korvane
