#pragma once

#include <string>

namespace korvane {

class TForm1;

namespace ui {
class StringGrid;
}

// The lap table as an Excel 97-2003 workbook with the one worksheet "Results": cell (c, r) as the
// text of sheet row r + 1, column c + 1, for the rows and columns within the counts. Throws Error
// when the table is larger than a sheet or a text longer than a cell holds.
std::string LapTableWorkbook(const ui::StringGrid& lapTable);

}  // namespace korvane
