#include "race/TimeText.h"

#include <cmath>

#include "race/RaceState.h"

namespace korvane {

std::string ClockNumber(std::int32_t value) {
    const std::string digits = std::to_string(value);
    return value <= 9 ? "0" + digits : digits;
}

std::string ElapsedText(const RaceState& rs) {
    return ClockNumber(rs.ElapsedHour) + ":" + ClockNumber(rs.ElapsedMin) + ":" + ClockNumber(rs.ElapsedSec);
}

std::string RemainingText(const RaceState& rs) {
    return ClockNumber(rs.LeftHour) + ":" + ClockNumber(rs.LeftMin) + ":" + ClockNumber(rs.LeftSec);
}

std::string HundredthsText(double hundredths) {
    const auto whole = static_cast<long long>(std::trunc(hundredths));
    return (hundredths < 10 ? ":0" : ":") + std::to_string(whole);
}

}  // namespace korvane
