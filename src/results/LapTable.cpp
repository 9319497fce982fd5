/*
 * Count changes and cell edits are stored first and signalled afterwards, so a listener that reads
 * the table back sees the new state.
 */
#include "results/LapTable.h"

#include <algorithm>

namespace korvane {

void LapTable::SetColCount(int count) {
    count = std::max(count, 0);
    if (count == colCount_) return;
    colCount_ = count;
    ShapeChanged.Emit();
}

void LapTable::SetRowCount(int count) {
    count = std::max(count, 0);
    if (count == rowCount_) return;
    rowCount_ = count;
    ShapeChanged.Emit();
}

const std::string& LapTable::Cell(int col, int row) const {
    return cells_.Cell(col, row);
}

void LapTable::SetCell(int col, int row, const std::string& text) {
    if (cells_.SetCell(col, row, text)) CellChanged.Emit(col, row);
}

void LapTable::ClearRow(int row) {
    const int stored = cells_.StoredCols(row);
    for (int col = 0; col < stored; ++col) SetCell(col, row, "");
}

bool LapTable::RowEmpty(int row) const {
    return cells_.RowEmpty(row);
}

void LapTable::Clear() {
    // Runs before SetRowCount because the old count bounds the loop: with 5 rows, rows 1 to 5 are
    // emptied, row 5 lying just below the data.
    for (int row = 1; row <= rowCount_; ++row) ClearRow(row);
    SetColCount(1);
    SetRowCount(2);
    SetCell(0, 0, kNumberHeader);
}

std::unique_ptr<LapTable> LapTable::CopyOfCells() const {
    auto copy = std::make_unique<LapTable>();
    // Overwrites the header written by the default constructor, so a table without one is copied
    // without one.
    copy->cells_ = cells_;
    copy->colCount_ = colCount_;
    copy->rowCount_ = rowCount_;
    return copy;
}

}  // namespace korvane
