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

    // Live lap table.
    std::int32_t LiveRiders = 0;
    std::int32_t LiveWidened = 0;
    std::int32_t LiveRow = 0;
};

}  // namespace korvane
