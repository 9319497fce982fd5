#pragma once

#include <cstdint>
#include <string>

#include "race/RaceClock.h"

namespace korvane {

// A number of the clock: its decimal value with a "0" in front when it is 9 or less (07, 12, 100; a
// negative value gets the "0" too).
std::string ClockNumber(std::int32_t value);

// HH:MM:SS of the elapsed time and of the time left.
std::string ElapsedText(const RaceClock::Counters& counters);
std::string RemainingText(const RaceClock::Counters& counters);

// ":hh": the whole part of a hundredths count, with a "0" in front below 10.
std::string HundredthsText(double hundredths);

}  // namespace korvane
