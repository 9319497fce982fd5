/*
 * Pins how race times turn into text: a single clock number, the hundredths behind a colon, and
 * the joined hour, minute and second of the elapsed and remaining time. The first two are driven
 * by tables of value and expected text, the last by filling a set of counters by hand. Values
 * outside a clock's normal range are included, because the text must show them as they are,
 * neither clamped nor carried over.
 */
#include "race/TimeText.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct NumberCase {
    const char* name;
    int value;
    const char* text;
};

class ClockNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ClockNumbers, HaveAZeroInFrontUpToNine) {
    EXPECT_EQ(ClockNumber(GetParam().value), GetParam().text);
}

// The zero goes before any value below ten, sign or not, so -12 becomes "0-12"; 100 keeps its
// three digits.
INSTANTIATE_TEST_SUITE_P(TimeText, ClockNumbers,
                         ::testing::Values(NumberCase{"Zero", 0, "00"}, NumberCase{"Seven", 7, "07"},
                                           NumberCase{"Nine", 9, "09"}, NumberCase{"Ten", 10, "10"},
                                           NumberCase{"Twelve", 12, "12"}, NumberCase{"Sixty", 60, "60"},
                                           NumberCase{"Hundred", 100, "100"},
                                           NumberCase{"MinusOne", -1, "0-1"},
                                           NumberCase{"MinusTwelve", -12, "0-12"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HundredthsCase {
    const char* name;
    double hundredths;
    const char* text;
};

class HundredthsTexts : public ::testing::TestWithParam<HundredthsCase> {};

TEST_P(HundredthsTexts, ShowTheWholePartAfterAColon) {
    EXPECT_EQ(HundredthsText(GetParam().hundredths), GetParam().text);
}

// The fraction is cut off before the zero is chosen: 9.99 gives ":09", where rounding would give
// ":10".
INSTANTIATE_TEST_SUITE_P(
    TimeText, HundredthsTexts,
    ::testing::Values(HundredthsCase{"Zero", 0.0, ":00"}, HundredthsCase{"FirstTick", 1.56, ":01"},
                      HundredthsCase{"JustBelowTen", 9.99, ":09"}, HundredthsCase{"Ten", 10.0, ":10"},
                      HundredthsCase{"Truncated", 45.99, ":45"}, HundredthsCase{"LastTick", 99.84, ":99"},
                      HundredthsCase{"WholeLeft", 100.0, ":100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeText, ElapsedAndRemainingJoinTheirClockNumbers) {
    RaceClock::Counters c;
    c.elapsedHour = 1;
    c.elapsedMin = 0;
    c.elapsedSec = 7;
    c.leftHour = 0;
    c.leftMin = 60;
    // Sixty is not carried into the next unit: the text stays "00:60:60" and does not become
    // "01:01:00".
    c.leftSec = 60;
    EXPECT_EQ(ElapsedText(c), "01:00:07");
    EXPECT_EQ(RemainingText(c), "00:60:60");
    c.elapsedHour = 100;
    c.elapsedMin = 5;
    c.elapsedSec = 12;
    // A negative hour follows the same rule as a lone number, giving "0-1" in front of ordinary
    // minutes and seconds.
    c.leftHour = -1;
    c.leftMin = 59;
    c.leftSec = 9;
    EXPECT_EQ(ElapsedText(c), "100:05:12");
    EXPECT_EQ(RemainingText(c), "0-1:59:09");
}

}  // namespace
}  // namespace korvane
