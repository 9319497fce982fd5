/*
 * Keeps a grid's counts, cell texts and row looks apart, so lowering a count erases neither texts
 * nor looks. Setters signal only when something changes, and clearing goes through SetCell, so
 * each cell actually emptied is announced on its own.
 */
#include "ui/StringGrid.h"

#include <algorithm>

namespace korvane::ui {

namespace {
// RowNote returns a reference, so its empty answer must outlive the call.
const std::string kEmpty;
}

void StringGrid::SetColCount(int count) {
    count = std::max(count, 0);
    if (count == colCount_) return;
    colCount_ = count;
    ShapeChanged.Emit();
    Changed.Emit();
}

void StringGrid::SetRowCount(int count) {
    count = std::max(count, 0);
    if (count == rowCount_) return;
    rowCount_ = count;
    ShapeChanged.Emit();
    Changed.Emit();
}

const std::string& StringGrid::Cell(int col, int row) const {
    return cells_.Cell(col, row);
}

void StringGrid::SetCell(int col, int row, const std::string& text) {
    if (cells_.SetCell(col, row, text)) CellChanged.Emit(col, row);
}

void StringGrid::ClearCol(int col) {
    for (int row = 0; row < rowCount_; ++row) SetCell(col, row, "");
}

void StringGrid::ClearRow(int row) {
    // Five stored cells in a grid of three columns are all emptied, since the stored width counts
    // here.
    const int stored = cells_.StoredCols(row);
    for (int col = 0; col < stored; ++col) SetCell(col, row, "");
}

bool StringGrid::RowEmpty(int row) const {
    return cells_.RowEmpty(row);
}

bool StringGrid::RowStruck(int row) const {
    return row >= 0 && row < static_cast<int>(looks_.size()) && looks_[row].struck;
}

void StringGrid::SetRowStruck(int row, bool struck) {
    // A row without an entry reads as not struck, so returning it stops here and adds none.
    if (row < 0 || RowStruck(row) == struck) return;
    if (row >= static_cast<int>(looks_.size())) looks_.resize(row + 1);
    looks_[row].struck = struck;
    RowLookChanged.Emit(row);
}

const std::string& StringGrid::RowNote(int row) const {
    if (row < 0 || row >= static_cast<int>(looks_.size())) return kEmpty;
    return looks_[row].note;
}

void StringGrid::SetRowNote(int row, const std::string& note) {
    if (row < 0 || RowNote(row) == note) return;
    if (row >= static_cast<int>(looks_.size())) looks_.resize(row + 1);
    looks_[row].note = note;
    RowLookChanged.Emit(row);
}

}  // namespace korvane::ui
