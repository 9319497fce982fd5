#pragma once

#include <string>

namespace korvane {

namespace ui {
class StringGrid;
}

// Whether the lap table holds nothing worth a file: at most one competitor row and no first lap
// time in it.
bool LapTableEmpty(const ui::StringGrid& lapTable);

// The text of the lap table's file, still in UTF-8: rows 0 to RowCount + 1 and columns 0 to
// ColCount + 1, the two beyond each count read as they are stored. In the header line every cell is
// followed by a TAB, in the others the number column by two; every line ends in CR LF. A cell that
// begins like a formula is put behind an apostrophe (SpreadsheetText).
std::string LapTableText(const ui::StringGrid& lapTable);

// The file's bytes: that text in Windows-1251.
std::string LapTableTextFile(const ui::StringGrid& lapTable);

}  // namespace korvane
