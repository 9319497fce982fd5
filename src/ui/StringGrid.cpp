#include "ui/StringGrid.h"

#include <algorithm>

namespace korvane::ui {

namespace {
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
    if (row < 0 || col < 0 || row >= static_cast<int>(rows_.size())) return kEmpty;
    const auto& cells = rows_[row];
    if (col >= static_cast<int>(cells.size())) return kEmpty;
    return cells[col];
}

void StringGrid::SetCell(int col, int row, const std::string& text) {
    if (row < 0 || col < 0) return;
    if (Cell(col, row) == text) return;
    if (row >= static_cast<int>(rows_.size())) rows_.resize(row + 1);
    auto& cells = rows_[row];
    if (col >= static_cast<int>(cells.size())) cells.resize(col + 1);
    cells[col] = text;
    CellChanged.Emit(col, row);
}

void StringGrid::ClearCol(int col) {
    for (int row = 0; row < rowCount_; ++row) SetCell(col, row, "");
}

void StringGrid::ClearRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const int stored = static_cast<int>(rows_[row].size());
    for (int col = 0; col < stored; ++col) SetCell(col, row, "");
}

bool StringGrid::RowEmpty(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return true;
    return std::all_of(rows_[row].begin(), rows_[row].end(),
                       [](const std::string& cell) { return cell.empty(); });
}

}  // namespace korvane::ui
