#include "results/LapTable.h"

#include <algorithm>

namespace korvane {

namespace {
const std::string kEmpty;
}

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
    if (row < 0 || col < 0 || row >= static_cast<int>(rows_.size())) return kEmpty;
    const auto& cells = rows_[static_cast<std::size_t>(row)];
    if (col >= static_cast<int>(cells.size())) return kEmpty;
    return cells[static_cast<std::size_t>(col)];
}

void LapTable::SetCell(int col, int row, const std::string& text) {
    if (row < 0 || col < 0) return;
    if (Cell(col, row) == text) return;
    if (row >= static_cast<int>(rows_.size())) rows_.resize(static_cast<std::size_t>(row) + 1);
    auto& cells = rows_[static_cast<std::size_t>(row)];
    if (col >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(col) + 1);
    cells[static_cast<std::size_t>(col)] = text;
    CellChanged.Emit(col, row);
}

void LapTable::ClearRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const int stored = static_cast<int>(rows_[static_cast<std::size_t>(row)].size());
    for (int col = 0; col < stored; ++col) SetCell(col, row, "");
}

bool LapTable::RowEmpty(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return true;
    const auto& cells = rows_[static_cast<std::size_t>(row)];
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return cell.empty(); });
}

void LapTable::Clear() {
    for (int row = 1; row <= rowCount_; ++row) ClearRow(row);
    SetColCount(1);
    SetRowCount(2);
    SetCell(0, 0, kNumberHeader);
}

std::unique_ptr<LapTable> LapTable::CopyOfCells() const {
    auto copy = std::make_unique<LapTable>();
    copy->rows_ = rows_;
    copy->colCount_ = colCount_;
    copy->rowCount_ = rowCount_;
    return copy;
}

}  // namespace korvane
