#pragma once

namespace korvane {

class TForm1;

void OpenCapture(TForm1& form);
void CloseCapture(TForm1& form);

}  // namespace korvane
