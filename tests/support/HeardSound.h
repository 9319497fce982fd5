#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "audio/HitCounters.h"

namespace korvane::test {

// Stages what the meter heard through its own metering: `hits` full-scale samples, loud at every
// sensitivity, then `last`, which counts as no hit whatever its level and leaves its level and itself
// as the meter's last reading.
inline void Hear(HitCounters& heard, int hits, std::int16_t last) {
    const std::vector<std::int16_t> loud(static_cast<std::size_t>(hits), std::int16_t{32767});
    heard.Meter(loud, 100);
    const std::vector<std::int16_t> tail{last};
    heard.Meter(tail, std::numeric_limits<std::int32_t>::max());
}

}  // namespace korvane::test
