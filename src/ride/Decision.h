#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ride/PassTime.h"

namespace korvane {

// What the stewards decided of a rider: a status that takes the rider out of the ranking, or a penalty.
enum class RiderStatus {
    None,
    Dns,  // "не стартовал"
    Dnf,  // "сошёл"
    Dsq,  // "дисквалифицирован"
};

struct Decision {
    enum class Kind { Status, TimePenalty, LapPenalty };

    std::string number;
    Kind kind = Kind::Status;
    RiderStatus status = RiderStatus::None;
    // A time penalty (positive) or bonus (negative), in hundredths; a lap penalty, in laps taken away.
    Hundredths time = 0;
    int laps = 0;
    // Why, as the steward wrote it; may be empty.
    std::string reason;

    bool operator==(const Decision&) const = default;
};

// The Russian word of a status, as every output shows it ("" for none).
const char* StatusText(RiderStatus status);

// Decisions written one a line: the number, then "DNS", "DNF", "DSQ", a time in seconds with its sign
// ("+10", "-5", "+2.5") or laps taken away ("-1L"), then an optional reason. Empty lines and lines
// starting with '#' are skipped. The first line that is none of these is told, in Russian, with its
// number, and nothing is taken.
struct DecisionsRead {
    std::vector<Decision> decisions;
    std::string error;
};
DecisionsRead ParseDecisions(std::string_view text);

}  // namespace korvane
