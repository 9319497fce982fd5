#include "export/WorkbookExport.h"

#include "app/TForm1.h"

namespace korvane {

void TForm1::Button5Click() {}

}  // namespace korvane
