#pragma once

#include <cstdint>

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

}  // namespace korvane
