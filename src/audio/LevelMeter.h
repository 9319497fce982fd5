#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace korvane {

// s / 100 rounded to the nearest integer, a quotient exactly halfway going to the even neighbour.
constexpr std::int32_t SampleQuotient(std::int16_t s) {
    // Exact in integers: the quotient truncated toward zero, then carried away from zero when the
    // remainder passes the half, or reaches it with an odd quotient.
    std::int32_t q = s / 100;
    const std::int32_t r = s % 100;
    const std::int32_t away = r < 0 ? -1 : 1;
    const std::int32_t half = r < 0 ? -r : r;
    if (half > 50 || (half == 50 && q % 2 != 0)) q += away;
    return q;
}

// The level of one sample: the distance of its quotient from 9. 0 to 337.
constexpr std::int32_t SampleLevel(std::int16_t s) {
    const std::int32_t level = SampleQuotient(s) - 9;
    return level < 0 ? -level : level;
}

// A sample of level 0: the quotient is 9.
inline constexpr std::int16_t kQuietestSample = 900;

// The samples whose level is above a threshold are those below `low` or above `high`: the level falls
// and then rises again as the sample goes up, so a sample's loudness is two comparisons, which the
// compiler does many at a time. For the same reason the loudest of a run of samples is its lowest or
// its highest.
struct LoudBounds {
    std::int32_t low;
    std::int32_t high;
    bool Loud(std::int16_t s) const { return s < low || s > high; }
};

// The bounds for a threshold; the last threshold asked for on a thread is kept, since the form meters
// every buffer with one of a few.
LoudBounds LoudBoundsFor(std::int32_t threshold);

// How many samples of a block are loud.
std::uint32_t CountLoud(std::span<const std::int16_t> samples, LoudBounds bounds);

// The lowest and the highest sample of a block that is not empty.
struct SampleRange {
    std::int16_t lowest;
    std::int16_t highest;
    std::int32_t Level() const { return std::max(SampleLevel(lowest), SampleLevel(highest)); }
};
SampleRange RangeOf(std::span<const std::int16_t> samples);

}  // namespace korvane
