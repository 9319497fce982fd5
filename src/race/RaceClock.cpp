#include "race/RaceClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "app/MainForm.h"
#include "race/TimeText.h"

namespace korvane {

namespace {

// A counting tick adds this many hundredths; 64 of them (99.84, rounded to 100) make a counted second.
constexpr double kHundredthsPerTick = 1.56;
constexpr int kTicksPerSecond = 64;

// The counting tick's work on the counters; true when it counted a second.
bool CountTick(RaceState& rs) {
    rs.Hundredths += kHundredthsPerTick;
    rs.LeftHundredths = 100.0 - std::trunc(rs.Hundredths);
    // Round to nearest with ties to even, as the default floating-point mode does.
    if (std::nearbyint(rs.Hundredths) != 100.0) return false;
    ++rs.ElapsedSec;
    rs.Hundredths = 0.0;
    return true;
}

// The one-second tick's work on the counters, up to its test for the end of the ride: true when the
// ride length is reached.
bool RollSecond(RaceState& rs) {
    rs.LeftSec = 60 - rs.ElapsedSec;
    if (rs.ElapsedSec == 60) {
        rs.ElapsedSec = 0;
        ++rs.ElapsedMin;
    }
    if (rs.ElapsedMin == 60) {
        rs.ElapsedMin = 0;
        ++rs.ElapsedHour;
    }
    if (rs.LeftSec == 59) --rs.LeftMin;
    if (rs.LeftMin == 59 && rs.LeftSec == 59) --rs.LeftHour;
    // In 64 bits: the hours of the longest ride length the field takes, times 60, leave 32 bits.
    return std::int64_t{rs.ElapsedHour} * 60 + rs.ElapsedMin == rs.RideMinutes;
}

// The one-second tick's last step. The minutes left are those of the hour being counted down: an hour
// run out starts at 60 again.
void WrapLeftMinutes(RaceState& rs) {
    if (rs.LeftMin == 0 && rs.LeftSec == 0) rs.LeftMin = 60;
}

// What the counting tick can leave in Hundredths (0.0 and the 63 sums before the counted second) and
// in LeftHundredths (with 0.0, which it holds before the first tick ever).
struct CountedValues {
    std::vector<double> hundredths;
    std::vector<double> left;
};

const CountedValues& Counted() {
    static const CountedValues values = [] {
        CountedValues v;
        RaceState rs;
        v.hundredths.push_back(rs.Hundredths);
        v.left.push_back(rs.LeftHundredths);
        for (int tick = 1; tick <= kTicksPerSecond; ++tick) {
            CountTick(rs);
            if (tick < kTicksPerSecond) v.hundredths.push_back(rs.Hundredths);
            v.left.push_back(rs.LeftHundredths);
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

void MainForm::OnCountingTick() {
    CountTick(RS);
}

void MainForm::OnSecondTick() {
    Loop().ProcessMessages();
    // Stop disables the clock's timers; the rest of this tick still shows the second it counted.
    if (RollSecond(RS)) stopButton.Click();
    elapsedLabel.SetCaption(ElapsedText(RS));
    remainingLabel.SetCaption(RemainingText(RS));
    rideProgress.StepIt();
    WrapLeftMinutes(RS);
    // Once a second the journal learns that the ride still runs, and when.
    Journal.Heartbeat();
}

void MainForm::OnDisplayTick() {
    elapsedHundredthsLabel.SetCaption(HundredthsText(RS.Hundredths));
    remainingHundredthsLabel.SetCaption(HundredthsText(RS.LeftHundredths));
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

void PrepareCountdown(MainForm& f) {
    RaceState& rs = f.RS;
    SetProgressRange(f.rideProgress, rs.RideMinutes);
    if (f.run.Paused()) return;
    rs.LeftMin = rs.RideMinutes > 60 ? rs.RideMinutes - rs.RideMinutes / 60 * 60 : rs.RideMinutes;
    if (rs.LeftMin == 0) rs.LeftMin = 60;
    rs.LeftHour = rs.RideMinutes / 60;
}

void AlignOneSecondTick(MainForm& f) {
    // Stop freezes the count mid-second. Were the one-second tick simply re-armed a second after Start,
    // the resumed second would be counted before the elapsed display shows it, and for the rest of the
    // ride each display would lag its second. So the one-second tick follows the counting tick that
    // completes the second; for a fresh second that is one second after Start, as always.
    const long counted = std::clamp(std::lround(f.RS.Hundredths / kHundredthsPerTick), 0L,
                                    static_cast<long>(kTicksPerSecond - 1));
    const ui::Nanos next =
        f.countingTick.NextDeadline() + f.countingTick.Interval() * (kTicksPerSecond - 1 - counted);
    f.secondTick.SetNextDeadline(next);
}

std::string PassTimeText(const MainForm& f) {
    return f.elapsedLabel.Caption() + f.elapsedHundredthsLabel.Caption();
}

bool RunClockTicks(RaceState& rs, ClockDisplays& displays, ui::ProgressBar& progress, std::int64_t ticks) {
    bool over = false;
    for (std::int64_t tick = 0; tick < ticks && !over; ++tick) {
        if (!CountTick(rs)) continue;
        over = RollSecond(rs);
        displays.elapsed = ElapsedText(rs);
        displays.remaining = RemainingText(rs);
        progress.StepIt();
        WrapLeftMinutes(rs);
    }
    displays.hundredths = HundredthsText(rs.Hundredths);
    displays.remainingHundredths = HundredthsText(rs.LeftHundredths);
    return over;
}

std::int64_t ClockTicksIn(std::int64_t milliseconds) {
    return milliseconds / 1000 * kTicksPerSecond + milliseconds % 1000 * kTicksPerSecond / 1000;
}

bool IsCountedHundredths(double hundredths) {
    return Contains(Counted().hundredths, hundredths);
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
