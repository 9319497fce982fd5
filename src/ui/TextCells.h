#pragma once

#include <string>
#include <vector>

namespace korvane::ui {

// Text cells addressed (column, row) from 0, as a table stores them: a cell never written, or emptied,
// reads as the empty text, and reading or writing any cell is allowed. What a table shows of them (its
// counts) is its owner's; these are the cells alone, which is why a lowered count hides them without
// erasing them.
class TextCells {
  public:
    const std::string& Cell(int col, int row) const;
    // False when the cell already held the text (nothing changes).
    bool SetCell(int col, int row, const std::string& text);
    // How many rows are stored, and how many cells of a row (the empty ones among them).
    int StoredRows() const { return static_cast<int>(rows_.size()); }
    int StoredCols(int row) const;
    // Whether every stored cell of the row is empty.
    bool RowEmpty(int row) const;

  private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace korvane::ui
