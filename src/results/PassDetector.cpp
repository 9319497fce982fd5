#include "results/PassDetector.h"

#include "app/TForm1.h"

namespace korvane {

void TForm1::Timer2Timer() {}

}  // namespace korvane
