#include "race/RaceClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/TForm1.h"
#include "race/TimeText.h"

namespace korvane {

namespace {

// A counting tick adds this many hundredths; 64 of them (99.84, rounded to 100) make a counted second.
constexpr double kHundredthsPerTick = 1.56;
constexpr int kTicksPerSecond = 64;

}  // namespace

void TForm1::Timer5Timer() {
    RS.Hundredths += kHundredthsPerTick;
    RS.LeftHundredths = 100.0 - std::trunc(RS.Hundredths);
    // Round to nearest with ties to even, as the default floating-point mode does.
    if (std::nearbyint(RS.Hundredths) == 100.0) {
        ++RS.ElapsedSec;
        RS.Hundredths = 0.0;
    }
}

void TForm1::Timer1Timer() {
    Loop().ProcessMessages();
    RS.LeftSec = 60 - RS.ElapsedSec;
    if (RS.ElapsedSec == 60) {
        RS.ElapsedSec = 0;
        ++RS.ElapsedMin;
    }
    if (RS.ElapsedMin == 60) {
        RS.ElapsedMin = 0;
        ++RS.ElapsedHour;
    }
    if (RS.LeftSec == 59) --RS.LeftMin;
    if (RS.LeftMin == 59 && RS.LeftSec == 59) --RS.LeftHour;
    // Stop disables the clock's timers; the rest of this tick still shows the second it counted.
    if (RS.ElapsedHour * 60 + RS.ElapsedMin == RS.RideMinutes) Button2.Click();
    Label1.SetCaption(ElapsedText(RS));
    Label3.SetCaption(RemainingText(RS));
    ProgressBar1.StepIt();
    // The minutes left are those of the hour being counted down: an hour run out starts at 60 again.
    if (RS.LeftMin == 0 && RS.LeftSec == 0) RS.LeftMin = 60;
}

void TForm1::Timer3Timer() {
    Label15.SetCaption(HundredthsText(RS.Hundredths));
    Label16.SetCaption(HundredthsText(RS.LeftHundredths));
}

void PrepareCountdown(TForm1& f) {
    RaceState& rs = f.RS;
    // Held in 64 bits and capped: a ride length typed with many digits must not overflow the range.
    const std::int64_t seconds = std::int64_t{rs.RideMinutes} * 60;
    f.ProgressBar1.SetMax(static_cast<int>(std::min<std::int64_t>(seconds, std::numeric_limits<int>::max())));
    f.ProgressBar1.SetStep(1);
    if (rs.Paused != 0) return;
    rs.LeftMin = rs.RideMinutes > 60 ? rs.RideMinutes - rs.RideMinutes / 60 * 60 : rs.RideMinutes;
    if (rs.LeftMin == 0) rs.LeftMin = 60;
    rs.LeftHour = rs.RideMinutes / 60;
}

void AlignOneSecondTick(TForm1& f) {
    // Stop freezes the count mid-second. Were the one-second tick simply re-armed a second after Start,
    // the resumed second would be counted before the elapsed display shows it, and for the rest of the
    // ride each display would lag its second. So the one-second tick follows the counting tick that
    // completes the second; for a fresh second that is one second after Start, as always.
    const long counted = std::clamp(std::lround(f.RS.Hundredths / kHundredthsPerTick), 0L,
                                    static_cast<long>(kTicksPerSecond - 1));
    const ui::Nanos next = f.Timer5.NextDeadline() + f.Timer5.Interval() * (kTicksPerSecond - 1 - counted);
    f.Timer1.SetNextDeadline(next);
}

std::string PassTimeText(const TForm1& f) {
    return f.Label1.Caption() + f.Label15.Caption();
}

}  // namespace korvane
