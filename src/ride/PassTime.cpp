/*
 * Converts pass times between text and hundredths in both directions. Parsing is looser than
 * formatting: extra leading zeros and minutes or seconds above 59 are accepted, so a text may not
 * survive the round trip. FromText uses that difference to decide whether the typed text must be
 * kept beside the value.
 */
#include "ride/PassTime.h"

#include <algorithm>

namespace korvane {

namespace {

// Twelve digits keep every sum far below the range of 64 bits; no clock reaches them.
constexpr std::size_t kMaxDigits = 12;

std::optional<std::int64_t> Digits(std::string_view text, std::size_t minLength, std::size_t maxLength) {
    if (text.size() < minLength || text.size() > maxLength) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Pads to two digits but never cuts, so 100 hours stay "100".
void AppendClockNumber(std::string& out, std::int64_t value) {
    if (value <= 9) out += '0';
    out += std::to_string(value);
}

}  // namespace

std::optional<Hundredths> ParsePassTime(std::string_view text) {
    std::int64_t clock[3];  // hours, minutes, seconds
    for (std::int64_t& field : clock) {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::optional<std::int64_t> value = Digits(text.substr(0, colon), 2, kMaxDigits);
        if (!value) return std::nullopt;
        field = *value;
        text.remove_prefix(colon + 1);
    }
    const std::optional<std::int64_t> hundredths = Digits(text, 2, 2);
    if (!hundredths) return std::nullopt;
    // "00:01:05:32" gives 65 * 100 + 32 = 6532. "00:00:90:00" gives 9000, which formats as
    // "00:01:30:00".
    return ((clock[0] * 60 + clock[1]) * 60 + clock[2]) * 100 + *hundredths;
}

std::string FormatPassTime(Hundredths time) {
    // A negative time is shown as zero, since the form has no sign.
    time = std::max<Hundredths>(time, 0);
    std::string text;
    AppendClockNumber(text, time / 360000);
    // Hours were taken whole; each remaining part is the rest below the next larger unit.
    for (const std::int64_t part : {time / 6000 % 60, time / 100 % 60, time % 100}) {
        text += ':';
        AppendClockNumber(text, part);
    }
    return text;
}

PassTime PassTime::FromText(const std::string& text) {
    PassTime time;
    time.value = ParsePassTime(text);
    // "000:01:05:32" is the time of "00:01:05:32", but the cell shows what was typed.
    if (!time.value || FormatPassTime(*time.value) != text) time.typed = text;
    return time;
}

}  // namespace korvane
