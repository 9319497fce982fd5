#include "race/RaceClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "race/TimeText.h"
#include "ui/Controls.h"

namespace korvane {

void RaceClock::PrepareCountdown(bool resume) {
    if (resume) return;
    Counters& c = counters_;
    c.leftMin = rideMinutes_ > 60 ? rideMinutes_ - rideMinutes_ / 60 * 60 : rideMinutes_;
    if (c.leftMin == 0) c.leftMin = 60;
    c.leftHour = rideMinutes_ / 60;
}

bool RaceClock::OnCountingTick() {
    Counters& c = counters_;
    c.hundredths += kHundredthsPerTick;
    c.leftHundredths = 100.0 - std::trunc(c.hundredths);
    // Round to nearest with ties to even, as the default floating-point mode does.
    if (std::nearbyint(c.hundredths) != 100.0) return false;
    ++c.elapsedSec;
    c.hundredths = 0.0;
    return true;
}

// The one-second tick's work on the counters, up to its test for the end of the ride: true when the
// ride length is reached.
bool RaceClock::RollSecond() {
    Counters& c = counters_;
    c.leftSec = 60 - c.elapsedSec;
    if (c.elapsedSec == 60) {
        c.elapsedSec = 0;
        ++c.elapsedMin;
    }
    if (c.elapsedMin == 60) {
        c.elapsedMin = 0;
        ++c.elapsedHour;
    }
    if (c.leftSec == 59) --c.leftMin;
    if (c.leftMin == 59 && c.leftSec == 59) --c.leftHour;
    // In 64 bits: the hours of the longest ride length the field takes, times 60, leave 32 bits.
    return std::int64_t{c.elapsedHour} * 60 + c.elapsedMin == rideMinutes_;
}

// The one-second tick's last step. The minutes left are those of the hour being counted down: an hour
// run out starts at 60 again.
void RaceClock::WrapLeftMinutes() {
    if (counters_.leftMin == 0 && counters_.leftSec == 0) counters_.leftMin = 60;
}

RaceClock::Second RaceClock::OnSecondTick(const std::function<void()>& atRideEnd) {
    Second second;
    second.rideOver = RollSecond();
    if (second.rideOver && atRideEnd) atRideEnd();
    second.elapsed = ElapsedText(counters_);
    shownSeconds_ =
        (std::int64_t{counters_.elapsedHour} * 60 + counters_.elapsedMin) * 60 + counters_.elapsedSec;
    second.remaining = RemainingText(counters_);
    WrapLeftMinutes();
    return second;
}

RaceClock::HundredthsShown RaceClock::OnDisplayTick() {
    shownHundredths_ = static_cast<std::int64_t>(std::trunc(counters_.hundredths));
    return {HundredthsText(counters_.hundredths), HundredthsText(counters_.leftHundredths)};
}

int RaceClock::TicksToCompleteSecond() const {
    const long counted = std::clamp(std::lround(counters_.hundredths / kHundredthsPerTick), 0L,
                                    static_cast<long>(kTicksPerSecond - 1));
    return kTicksPerSecond - static_cast<int>(counted);
}

bool RaceClock::RunTicks(std::int64_t ticks, ClockDisplays& displays, ui::ProgressBar& progress) {
    bool over = false;
    for (std::int64_t tick = 0; tick < ticks && !over; ++tick) {
        if (!OnCountingTick()) continue;
        const Second second = OnSecondTick();
        over = second.rideOver;
        displays.elapsed = second.elapsed;
        displays.remaining = second.remaining;
        progress.StepIt();
    }
    const HundredthsShown hundredths = OnDisplayTick();
    displays.hundredths = hundredths.elapsed;
    displays.remainingHundredths = hundredths.remaining;
    return over;
}

void RaceClock::ClearElapsed() {
    counters_.elapsedSec = 0;
    counters_.elapsedMin = 0;
    counters_.elapsedHour = 0;
    counters_.hundredths = 0.0;
    shownSeconds_ = 0;
    shownHundredths_ = 0;
}

int RideProgressMax(std::int32_t rideMinutes) {
    // Held in 64 bits and capped: a ride length typed with many digits must not overflow the range.
    const std::int64_t seconds = std::int64_t{rideMinutes} * 60;
    return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<int>::max()));
}

void SetProgressRange(ui::ProgressBar& progress, std::int32_t rideMinutes) {
    progress.SetMax(RideProgressMax(rideMinutes));
    progress.SetStep(1);
}

std::int64_t ClockTicksIn(std::int64_t milliseconds) {
    const std::int64_t perSecond = RaceClock::kTicksPerSecond;
    return milliseconds / 1000 * perSecond + milliseconds % 1000 * perSecond / 1000;
}

namespace {

// What the counting tick can leave in the hundredths (0.0 and the 63 sums before the counted second)
// and in the hundredths left (with 0.0, which they hold before the first tick ever).
struct CountedValues {
    std::vector<double> hundredths;
    std::vector<double> left;
};

const CountedValues& Counted() {
    static const CountedValues values = [] {
        CountedValues v;
        RaceClock clock;
        v.hundredths.push_back(clock.State().hundredths);
        v.left.push_back(clock.State().leftHundredths);
        for (int tick = 1; tick <= RaceClock::kTicksPerSecond; ++tick) {
            clock.OnCountingTick();
            if (tick < RaceClock::kTicksPerSecond) v.hundredths.push_back(clock.State().hundredths);
            v.left.push_back(clock.State().leftHundredths);
        }
        return v;
    }();
    return values;
}

bool Contains(const std::vector<double>& values, double value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool IsTextOfOne(const std::vector<double>& values, std::string_view text) {
    return std::any_of(values.begin(), values.end(), [&](double v) { return HundredthsText(v) == text; });
}

}  // namespace

bool IsCountedHundredths(double hundredths) {
    return Contains(Counted().hundredths, hundredths);
}

double CountedHundredthsNear(double hundredths) {
    for (const double counted : Counted().hundredths)
        if (std::fabs(counted - hundredths) < 0.005) return counted;
    return hundredths;
}

bool IsCountedLeftHundredths(double leftHundredths) {
    return Contains(Counted().left, leftHundredths);
}

bool IsShownHundredths(std::string_view text) {
    return IsTextOfOne(Counted().hundredths, text);
}

bool IsShownLeftHundredths(std::string_view text) {
    return IsTextOfOne(Counted().left, text);
}

}  // namespace korvane
