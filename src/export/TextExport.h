#pragma once

#include <string>
#include <vector>

namespace korvane {

class LapTable;

// Whether the lap table holds nothing worth a file: at most one competitor row and no first lap
// time in it.
bool LapTableEmpty(const LapTable& lapTable);

// The text of the lap table's file, still in UTF-8: rows 0 to RowCount + 1 and columns 0 to
// ColCount + 1, the two beyond each count read as they are stored. In the header line every cell is
// followed by a TAB, in the others the number column by two; every line ends in CR LF. A cell that
// begins like a formula is put behind an apostrophe (SpreadsheetText).
std::string LapTableText(const LapTable& lapTable);

// A cell of the lap table, by column and row.
struct GridCell {
    int col = 0;
    int row = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// The file's bytes, that text in Windows-1251, and the cells whose characters the code page lacks
// (each written with "?" for them), in the file's order.
struct LapTableTextBytes {
    std::string bytes;
    std::vector<GridCell> lost;
};
LapTableTextBytes EncodeLapTableText(const LapTable& lapTable);

// The file's bytes alone.
std::string LapTableTextFile(const LapTable& lapTable);

// What the operator is told of those cells after the save: the first few named by what they hold and
// where, the rest counted; empty when none lost anything.
std::string LostCharactersNote(const LapTable& lapTable, const std::vector<GridCell>& lost);

}  // namespace korvane
