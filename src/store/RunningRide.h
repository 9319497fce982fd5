#pragma once

#include <cstdint>
#include <optional>

#include "store/JournalContents.h"

namespace korvane {

// A ride whose journal ends while it was running, and where its clock stands now: its true race time,
// as if the program had never gone (the real time since the last moment the journal knows counts as
// ride), or the last moment the journal knows. Reads nothing but the journal and the real time given.
class RunningRide {
  public:
    // A ride the program was away from for longer than this is not caught up: a week-long ride and a
    // day more. It can still be brought back stopped.
    static constexpr std::int64_t kMaxCatchUpMs = std::int64_t{8} * 24 * 3600 * 1000;

    // The clock of the ride at a moment, and whether the ride's time had run out by then.
    struct CaughtUp {
        JournalContents::Clock clock;
        bool rideOver = false;
    };

    // Nothing when the journal cannot tell (a ride that was stopped, a journal of an older version, a
    // real time gone backwards or too far on). `nowMs`: the real time, in milliseconds since 1970.
    static std::optional<RunningRide> Of(const JournalContents& journal, std::int64_t nowMs);

    // The ride at its true race time: the clock has gone on since the journal's last moment, and
    // stopped at the end of the ride if it came. Never earlier than what the ride had already shown.
    CaughtUp AtRaceTime(std::int64_t nowMs) const;
    // The ride stopped at the last moment the journal knows, as the window showed it then.
    CaughtUp Stopped() const { return CaughtUp{*j_.clock, false}; }

  private:
    explicit RunningRide(const JournalContents& j) : j_(j) {}
    std::int64_t SpanTo(std::int64_t nowMs) const { return nowMs - j_.lastRunning->realMs; }

    const JournalContents& j_;
};

}  // namespace korvane
