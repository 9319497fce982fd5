#pragma once

#include <string>

namespace korvane {

class TForm1;

// The progress bar's range and, for a fresh start, the remaining-time counters.
void PrepareCountdown(TForm1& form);

// Puts the next one-second tick on the counting tick that completes the current second. Run by Start
// right after it has enabled the clock's timers.
void AlignOneSecondTick(TForm1& form);

// The pass time as the displays show it now: the elapsed time followed by its hundredths.
std::string PassTimeText(const TForm1& form);

}  // namespace korvane
