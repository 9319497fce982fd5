#include "audio/Capture.h"

#include "app/TForm1.h"

namespace korvane {

void OpenCapture(TForm1& /*form*/) {}

void CloseCapture(TForm1& /*form*/) {}

}  // namespace korvane
