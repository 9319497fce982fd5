#include "store/RunningRide.h"

#include <algorithm>
#include <tuple>

#include "race/RaceClock.h"
#include "race/RideSamples.h"
#include "ui/Controls.h"

namespace korvane {

namespace {

// Where the clock of a running ride stands a span of real time after a moment the journal knows: the
// ride's own clock run on by the ticks of that span, stopped at the end of the ride if it came.
RunningRide::CaughtUp ClockAfter(const JournalContents::Clock& from, std::int32_t rideMinutes,
                                 std::int64_t spanMs) {
    RaceClock clock;
    clock.Restore(from.Counters());
    clock.SetRideMinutes(rideMinutes);
    ClockDisplays displays{from.elapsedText, from.hundredthsText, from.leftText, from.leftHundredthsText};
    ui::ProgressBar progress("progress");
    SetProgressRange(progress, rideMinutes);
    progress.SetPosition(from.progress);
    RunningRide::CaughtUp result;
    result.rideOver = clock.RunTicks(ClockTicksIn(spanMs), displays, progress);
    JournalContents::Clock& c = result.clock;
    c.SetCounters(clock.State());
    c.progress = progress.Position();
    c.elapsedText = displays.elapsed;
    c.hundredthsText = displays.hundredths;
    c.leftText = displays.remaining;
    c.leftHundredthsText = displays.remainingHundredths;
    // The sound position keeps pace with the race time, as it does while a ride runs.
    c.rideSample = std::min(AddSamples(from.rideSample, spanMs * kRideSampleRate / 1000), kMaxRideSample);
    return result;
}

bool Earlier(const JournalContents::Clock& a, const JournalContents::Clock& b) {
    return std::tie(a.elapsedHour, a.elapsedMin, a.elapsedSec, a.hundredths) <
           std::tie(b.elapsedHour, b.elapsedMin, b.elapsedSec, b.hundredths);
}

}  // namespace

std::optional<RunningRide> RunningRide::Of(const JournalContents& j, std::int64_t nowMs) {
    if (!j.running || !j.lastRunning || !j.settings || !j.clock) return std::nullopt;
    const RunningRide ride(j);
    if (ride.SpanTo(nowMs) < 0 || ride.SpanTo(nowMs) > kMaxCatchUpMs) return std::nullopt;
    return ride;
}

RunningRide::CaughtUp RunningRide::AtRaceTime(std::int64_t nowMs) const {
    CaughtUp now = ClockAfter(j_.lastRunning->clock, j_.settings->rideMinutes,
                              std::clamp<std::int64_t>(SpanTo(nowMs), 0, kMaxCatchUpMs));
    // A clock of the computer put back: never earlier than what the ride had already shown.
    if (Earlier(now.clock, *j_.clock)) now = Stopped();
    return now;
}

}  // namespace korvane
