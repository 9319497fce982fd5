#pragma once

#include <string>

namespace korvane {

// A spreadsheet cell reference from a row and a column, both counted from 1: the column in letters
// (A to Z, then AA, AB, ..., ZZ, AAA, ...) followed by the row in decimal, e.g. row 3, column 28 is
// "AB3".
std::string CellName(int row, int col);

}  // namespace korvane
