#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Times here are hundredths of a second since the start of the ride.
using Hundredths = std::int64_t;

// A pass time text, HH:MM:SS:hh: clock numbers of two or more digits for hours, minutes and seconds,
// exactly two digits of hundredths. Anything else gives nothing.
std::optional<Hundredths> ParsePassTime(std::string_view text);
// The same form: "00:01:05:32", "100:00:00:00".
std::string FormatPassTime(Hundredths time);

// A pass's time as a number, and what the operator typed when that is not the number's own text (a
// time cell typed by hand may hold any text, and is shown and exported exactly as typed).
struct PassTime {
    std::optional<Hundredths> value;
    std::string typed;

    static PassTime Of(Hundredths time) { return {time, {}}; }
    static PassTime FromText(const std::string& text);
    std::string Text() const { return typed.empty() && value ? FormatPassTime(*value) : typed; }
    bool Empty() const { return !value && typed.empty(); }
    bool operator==(const PassTime&) const = default;
};

}  // namespace korvane
