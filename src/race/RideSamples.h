#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "race/RaceState.h"

namespace korvane {

inline constexpr int kRideSampleRate = 22050;

// The largest sound position a ride can reach: a thousand years of sound. Positions read back from a
// journal are checked against it, and no sum of positions below it can overflow.
inline constexpr std::int64_t kMaxRideSample = std::int64_t{kRideSampleRate} * 3600 * 24 * 366 * 1000;

// Positions saturate rather than wrap: a position from a damaged file must never make the arithmetic
// undefined.
inline std::int64_t AddSamples(std::int64_t position, std::int64_t samples) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(position, samples, &sum)) return sum;
    return samples < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

inline std::int64_t SubtractSamples(std::int64_t position, std::int64_t samples) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(position, samples, &difference)) return difference;
    return samples > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// The meter calls this for every loud sample, before it raises HitCount. The first loud sample after
// the detector last brought HitSeen level with HitCount is the moment of the pass that those hits will
// yield, whatever absorbed them (a pass, the dead time, the filter, a reset or the autostart).
// `hitCount` is HitCount as it stands before this sample is counted.
inline void NoteLoudSample(RaceState& rs, std::int32_t hitCount, std::size_t indexInBuffer) {
    if (hitCount == rs.HitSeen)
        rs.FirstHitSample = AddSamples(rs.RideSample, static_cast<std::int64_t>(indexInBuffer));
}

// The meter calls this once per buffer, after its loop.
inline void CountMeteredSamples(RaceState& rs, std::size_t samples) {
    rs.RideSample = AddSamples(rs.RideSample, static_cast<std::int64_t>(samples));
}

// A fresh Start: positions count from here. A hit still pending from before the Start (Autostart armed)
// keeps its true moment, which then lies before the ride's start.
inline void StartRideSamples(RaceState& rs) {
    rs.FirstHitSample = SubtractSamples(rs.FirstHitSample, rs.RideSample);
    rs.RideSample = 0;
}

inline double RideSampleSeconds(std::int64_t sample) {
    return static_cast<double>(sample) / kRideSampleRate;
}

}  // namespace korvane
