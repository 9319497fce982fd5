#pragma once

namespace korvane {

class TForm1;

// The progress bar's range and, for a fresh start, the remaining-time counters.
void PrepareCountdown(TForm1& form);

}  // namespace korvane
