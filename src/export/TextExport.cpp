#include "export/TextExport.h"

#include "app/TForm1.h"

namespace korvane {

void TForm1::Button4Click() {}

}  // namespace korvane
