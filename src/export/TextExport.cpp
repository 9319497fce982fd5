#include "export/TextExport.h"

#include "export/Csv.h"
#include "export/TextEncoding.h"
#include "ui/StringGrid.h"

namespace korvane {

bool LapTableEmpty(const ui::StringGrid& lapTable) {
    return lapTable.RowCount() <= 2 && lapTable.Cell(1, 1).empty();
}

std::string LapTableText(const ui::StringGrid& lapTable) {
    std::string text;
    const int rows = lapTable.RowCount() + 2;
    const int cols = lapTable.ColCount() + 2;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            text += SpreadsheetText(lapTable.Cell(c, r));
            text += (r > 0 && c == 0) ? "\t\t" : "\t";
        }
        text += "\r\n";
    }
    return text;
}

std::string LapTableTextFile(const ui::StringGrid& lapTable) {
    return Utf8ToWindows1251(LapTableText(lapTable));
}

}  // namespace korvane
