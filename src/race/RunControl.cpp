#include "race/RunControl.h"

#include "app/TForm1.h"

namespace korvane {

void TForm1::Button1Click() {}

void TForm1::Button2Click() {}

void TForm1::CheckBox2Click() {}

void TForm1::Timer4Timer() {}

}  // namespace korvane
