#pragma once

// The race clock: it owns the ride length and the elapsed and remaining counters, and decides what the
// counting tick, the one-second tick and the display tick do to them and when the ride is over. A tick
// answers with the display texts for the form to write; RunTicks, which runs a stretch of ticks at once
// (a ride caught up with the time the program was away), writes them itself and steps the progress
// bar. Beside it: the progress bar's range for a ride length, the counting ticks in a span of time, and
// which hundredths and hundredths texts the counting tick can leave, by which the journal checks what it
// reads back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

namespace ui {
class ProgressBar;
}

// The four displays of the clock: elapsed and remaining time, each with its hundredths.
struct ClockDisplays {
    std::string elapsed;
    std::string hundredths;
    std::string remaining;
    std::string remainingHundredths;
};

class RaceClock {
  public:
    // A counting tick adds this many hundredths; 64 of them (99.84, rounded to 100) make a counted second.
    static constexpr double kHundredthsPerTick = 1.56;
    static constexpr int kTicksPerSecond = 64;

    // What the clock has counted: the elapsed time and the time left, each with its hundredths. The
    // journal writes it and a restore brings it back.
    struct Counters {
        std::int32_t elapsedHour = 0;
        std::int32_t elapsedMin = 0;
        std::int32_t elapsedSec = 0;
        double hundredths = 0.0;
        std::int32_t leftHour = 0;
        std::int32_t leftMin = 0;
        std::int32_t leftSec = 0;
        double leftHundredths = 0.0;
        bool operator==(const Counters&) const = default;
    };

    // The one-second tick's answer: the two time displays, and whether the ride length is reached.
    struct Second {
        std::string elapsed;
        std::string remaining;
        bool rideOver = false;
    };

    // The display tick's answer: the two hundredths displays.
    struct HundredthsShown {
        std::string elapsed;
        std::string remaining;
    };

    std::int32_t RideMinutes() const { return rideMinutes_; }
    void SetRideMinutes(std::int32_t minutes) { rideMinutes_ = minutes; }

    // The countdown from the ride length, for a fresh start; a resumed ride keeps what it had counted.
    void PrepareCountdown(bool resume);

    // The counting tick: adds its step and rolls the second over. True when it counted a second.
    bool OnCountingTick();

    // The one-second tick: rolls minutes and hours and counts down. `atRideEnd` runs when the ride length
    // is reached, before the texts are taken and while the countdown still reads the end of the ride.
    Second OnSecondTick(const std::function<void()>& atRideEnd = {});

    // The display tick: the hundredths as counted now.
    HundredthsShown OnDisplayTick();

    // How many counting ticks, the next one included, complete the second being counted (1 to 64): the
    // one-second tick follows the last of them.
    int TicksToCompleteSecond() const;

    // The clock `ticks` counting ticks further on, as a run would leave it: every counted second followed
    // by the one-second tick's work on the counters, the two time displays and the progress bar, and at
    // the end the display tick's hundredths. A ride that reaches its end stops there; true when it did.
    bool RunTicks(std::int64_t ticks, ClockDisplays& displays, ui::ProgressBar& progress);

    const Counters& State() const { return counters_; }
    void Restore(const Counters& counters) { counters_ = counters; }
    // The time the displays show, in hundredths: the elapsed time of the last one-second tick and the
    // hundredths of the last display tick. A pass is timed as the operator sees it, not as counted since.
    std::int64_t ShownTime() const { return shownSeconds_ * 100 + shownHundredths_; }
    // A restored ride shows what its journal recorded.
    void RestoreShown(std::int64_t hundredths) {
        shownSeconds_ = hundredths / 100;
        shownHundredths_ = hundredths % 100;
    }
    // A reset: the elapsed time and its hundredths back to zero; the countdown is set again by Start.
    void ClearElapsed();

  private:
    bool RollSecond();
    void WrapLeftMinutes();

    Counters counters_;
    std::int32_t rideMinutes_ = 0;
    std::int64_t shownSeconds_ = 0;
    std::int64_t shownHundredths_ = 0;
};

// The progress bar's maximum for a ride length: its seconds, worked out in 64 bits and capped at what the
// bar holds. Every place that needs the ride in seconds goes through here.
int RideProgressMax(std::int32_t rideMinutes);
// The progress bar's range for a ride length: that maximum, in steps of one second.
void SetProgressRange(ui::ProgressBar& progress, std::int32_t rideMinutes);

// The counting ticks of a run that fall within a span of real time (64 a second).
std::int64_t ClockTicksIn(std::int64_t milliseconds);

// Whether the counting tick can leave these values in the hundredths and the hundredths left, and
// whether the hundredths displays can show these texts.
bool IsCountedHundredths(double hundredths);
bool IsCountedLeftHundredths(double leftHundredths);
bool IsShownHundredths(std::string_view text);
bool IsShownLeftHundredths(std::string_view text);
// The value the counting tick leaves in the hundredths that differs from `hundredths` by less than
// 0.005, or `hundredths` itself when none does: a sum of the tick's step read back from its text
// in hundredths ("79.56") is the sum with its binary noise again (79.56000000000006).
double CountedHundredthsNear(double hundredths);

}  // namespace korvane
