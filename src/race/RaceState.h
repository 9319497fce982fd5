#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// Counters, flags and handles that every handler of the form shares. One instance for the life of the
// program; the handlers read and write the fields directly.
struct RaceState {
    // Run.

    // Detector.
    std::int32_t Level = 0;
    std::int32_t HitCount = 0;
    std::int32_t HitSeen = 0;
    std::int32_t PassRow = 1;
    std::int32_t DeadTicks = 0;
    std::int32_t DeadLeft = 0;
    std::int32_t FilterBlock = 0;
    std::int32_t PrevLevel = 0;
    // The last metered sample itself, and that sample as the filter read it at its previous tick.
    std::int16_t LastSample = 0;
    std::int16_t PrevSample = 0;

    // Sound position, for the exact time of a pass: samples metered since the ride's first Start, and
    // the position of the first loud sample that the detector has not yet absorbed (race/RideSamples.h).
    std::int64_t RideSample = 0;
    std::int64_t FirstHitSample = 0;

    // Live lap table.
    std::int32_t LiveRiders = 0;
    std::int32_t LiveWidened = 0;
    std::int32_t LiveRow = 0;
};

}  // namespace korvane
