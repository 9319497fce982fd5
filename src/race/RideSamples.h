#pragma once

#include <cstdint>
#include <limits>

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

inline double RideSampleSeconds(std::int64_t sample) {
    return static_cast<double>(sample) / kRideSampleRate;
}

}  // namespace korvane
