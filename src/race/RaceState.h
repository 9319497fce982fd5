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

};

}  // namespace korvane
