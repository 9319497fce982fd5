#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

class MainForm;
struct RaceState;

namespace ui {
class ProgressBar;
}

// The progress bar's maximum for a ride length: its seconds, worked out in 64 bits and capped at what the
// bar holds. Every place that needs the ride in seconds goes through here.
int RideProgressMax(std::int32_t rideMinutes);
// The progress bar's range for a ride length: that maximum, in steps of one second.
void SetProgressRange(ui::ProgressBar& progress, std::int32_t rideMinutes);

// The progress bar's range and, for a fresh start, the remaining-time counters.
void PrepareCountdown(MainForm& form);

// Puts the next one-second tick on the counting tick that completes the current second. Run by Start
// right after it has enabled the clock's timers.
void AlignOneSecondTick(MainForm& form);

// The pass time as the displays show it now: the elapsed time followed by its hundredths.
std::string PassTimeText(const MainForm& form);

// The four displays of the clock: elapsed and remaining time, each with its hundredths.
struct ClockDisplays {
    std::string elapsed;
    std::string hundredths;
    std::string remaining;
    std::string remainingHundredths;
};

// The clock `ticks` counting ticks further on, as a run would leave it: every counted second followed by
// the one-second tick's work on the counters, the two time displays and the progress bar, and at the
// end the display tick's hundredths. A ride that reaches its end stops there; true when it did.
bool RunClockTicks(RaceState& rs, ClockDisplays& displays, ui::ProgressBar& progress, std::int64_t ticks);

// The counting ticks of a run that fall within a span of real time (64 a second).
std::int64_t ClockTicksIn(std::int64_t milliseconds);

// Whether the counting tick can leave these values in Hundredths and LeftHundredths, and whether the
// hundredths displays can show these texts.
bool IsCountedHundredths(double hundredths);
bool IsCountedLeftHundredths(double leftHundredths);
bool IsShownHundredths(std::string_view text);
bool IsShownLeftHundredths(std::string_view text);

}  // namespace korvane
