#include "export/WorkbookExport.h"

#include "app/TForm1.h"
#include "export/SaveFile.h"
#include "export/XlsWorkbook.h"

namespace korvane {

std::string LapTableWorkbook(const ui::StringGrid& lapTable) {
    XlsWorkbook book("Results", lapTable.RowCount(), lapTable.ColCount());
    for (int r = 0; r < book.Rows(); ++r)
        for (int c = 0; c < book.Cols(); ++c) book.SetText(r, c, lapTable.Cell(c, r));
    return book.FileBytes();
}

void TForm1::Button5Click() {
    // Built first: a table the format cannot hold is reported before the operator picks a name.
    const std::string bytes = LapTableWorkbook(StringGrid2);
    SaveDialog2.SetTitle("Сохранить файл: ");
    if (!SaveDialog2.Execute(Dialogs())) return;
    SaveExportFile(SaveDialog2.FileName() + ".xls", bytes);
    Dialogs().ShowMessage(App.Title(), "Успешно сохранено!");
}

}  // namespace korvane
