/*
 * Formats the race clock's counters as display text, holding no state: both time texts pad their
 * fields through ClockNumber, and hundredths get their own padding.
 */
#include "race/TimeText.h"

#include <cmath>

namespace korvane {

std::string ClockNumber(std::int32_t value) {
    const std::string digits = std::to_string(value);
    return value <= 9 ? "0" + digits : digits;
}

std::string ElapsedText(const RaceClock::Counters& c) {
    return ClockNumber(c.elapsedHour) + ":" + ClockNumber(c.elapsedMin) + ":" + ClockNumber(c.elapsedSec);
}

std::string RemainingText(const RaceClock::Counters& c) {
    return ClockNumber(c.leftHour) + ":" + ClockNumber(c.leftMin) + ":" + ClockNumber(c.leftSec);
}

std::string HundredthsText(double hundredths) {
    // Cut, not rounded, so 99.84 gives ":99" rather than ":100", and 9.36 gives ":09".
    const auto whole = static_cast<long long>(std::trunc(hundredths));
    return (hundredths < 10 ? ":0" : ":") + std::to_string(whole);
}

}  // namespace korvane
