#include "race/RaceClock.h"

#include "app/TForm1.h"

namespace korvane {

void TForm1::Timer5Timer() {}

void TForm1::Timer1Timer() {}

void TForm1::Timer3Timer() {}

void PrepareCountdown(TForm1& /*form*/) {}

}  // namespace korvane
