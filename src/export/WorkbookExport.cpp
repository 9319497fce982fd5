/*
 * Turns the lap table into a workbook's bytes, cell by cell, with CellNumber deciding between
 * number and text. CheckLapTableWorkbook walks the same cells and applies only the limits.
 */
#include "export/WorkbookExport.h"

#include <algorithm>

#include "export/XlsWorkbook.h"
#include "results/LapTable.h"

namespace korvane {

std::optional<double> CellNumber(std::string_view text) {
    const bool digits = !text.empty() && text.size() <= 15 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    double value = 0;
    // At most 15 digits stay below 2^53, so each step is exact in a double: "12" goes 1, then 1 *
    // 10 + 2.
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
}

std::string LapTableWorkbook(const LapTable& lapTable) {
    XlsWorkbook book("Results", lapTable.RowCount(), lapTable.ColCount());
    // The book's own counts are used because its constructor raises negative ones to 0.
    for (int r = 0; r < book.Rows(); ++r) {
        for (int c = 0; c < book.Cols(); ++c) {
            const std::string& text = lapTable.Cell(c, r);
            if (text.empty()) continue;
            if (const auto number = CellNumber(text)) {
                book.SetNumber(r, c, *number);
            } else {
                book.SetText(r, c, text);
            }
        }
    }
    return book.FileBytes();
}

void CheckLapTableWorkbook(const LapTable& lapTable) {
    const int rows = std::max(lapTable.RowCount(), 0);
    const int cols = std::max(lapTable.ColCount(), 0);
    // Size first, then texts row by row, as in the build, so that the same error comes first.
    XlsWorkbook::CheckSize(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) XlsWorkbook::CheckText(r, c, lapTable.Cell(c, r));
    }
}

}  // namespace korvane
