#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/LiveResults.h"

namespace korvane {

// The race as the JSON interface gives it: {"version", "clock", "standingsColumns", "standings",
// "bestLap", "lapTable"} (the README shows an example). The standings' columns are the live page's, in
// its order, each with its key, by which a competitor's object gives its cell. Times are texts in the
// window's form, HH:MM:SS:hh; a time not known is null.
std::string RaceJson(const RaceSnapshot& snapshot);
// The clock alone: {"version", "clock"}.
std::string ClockJson(const RaceSnapshot& snapshot);

// A JSON string of UTF-8 text: quoted, with quotes, backslashes and control characters escaped and
// every byte that is not part of valid UTF-8 written as U+FFFD, so the output is always valid.
std::string JsonString(std::string_view text);
// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// One Server-Sent Events message: its event name, id and data (data without line breaks).
std::string SseMessage(std::string_view event, std::uint64_t id, std::string_view data);

}  // namespace korvane
