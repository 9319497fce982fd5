#include "app/Settings.h"

#include "app/TForm1.h"

namespace korvane {

void ReadSettings(TForm1& /*form*/) {}

void WriteSettings(TForm1& /*form*/) {}

void TForm1::FormClose() { WriteSettings(*this); }

}  // namespace korvane
