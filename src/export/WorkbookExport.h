#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class LapTable;

// The number a cell's text stands for in the workbook, as a spreadsheet program takes a typed number:
// a decimal integer of at most 15 digits (so that it stays exact), without sign and without a leading
// zero unless it is "0". Anything else (a time, "007", "-1", "12 ") stays text.
std::optional<double> CellNumber(std::string_view text);

// The lap table as an Excel 97-2003 workbook with the one worksheet "Results": cell (c, r) goes to
// sheet row r + 1, column c + 1, for the rows and columns within the counts, as a number where
// CellNumber gives one and as text otherwise; an empty cell is no cell. Throws Error when the table is
// larger than a sheet or a text longer than a cell holds.
std::string LapTableWorkbook(const LapTable& lapTable);
// Throws the Error that LapTableWorkbook would, without building the workbook.
void CheckLapTableWorkbook(const LapTable& lapTable);

}  // namespace korvane
