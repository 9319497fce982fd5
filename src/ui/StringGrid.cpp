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

std::unique_ptr<StringGrid> StringGrid::CopyOfCells() const {
    auto copy = std::make_unique<StringGrid>(Name(), colCount_, rowCount_);
    copy->rows_ = rows_;
    return copy;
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

bool StringGrid::RowStruck(int row) const {
    return row >= 0 && row < static_cast<int>(looks_.size()) && looks_[row].struck;
}

void StringGrid::SetRowStruck(int row, bool struck) {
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

std::optional<std::int64_t> StringGrid::RowValue(int row) const {
    if (row < 0 || row >= static_cast<int>(looks_.size())) return std::nullopt;
    return looks_[row].value;
}

void StringGrid::SetRowValue(int row, std::optional<std::int64_t> value) {
    if (row < 0 || RowValue(row) == value) return;
    if (row >= static_cast<int>(looks_.size())) looks_.resize(row + 1);
    looks_[row].value = value;
}

void StringGrid::ClearRowLooks() {
    std::vector<Look> looks;
    looks.swap(looks_);
    for (int row = 0; row < static_cast<int>(looks.size()); ++row) {
        if (looks[row].struck || !looks[row].note.empty()) RowLookChanged.Emit(row);
    }
}

void StringGrid::InsertRow(int row) {
    if (row < 0) return;
    // The looks move first, so a row's cells are read with its look wherever they are announced.
    const int lastLook = static_cast<int>(looks_.size());
    if (row < lastLook) {
        looks_.insert(looks_.begin() + row, Look{});
        for (int r = row; r < lastLook + 1; ++r) RowLookChanged.Emit(r);
    }
    const int stored = static_cast<int>(rows_.size());
    if (row < stored) {
        rows_.insert(rows_.begin() + row, std::vector<std::string>{});
        std::size_t cols = 0;
        for (const auto& cells : rows_) cols = std::max(cols, cells.size());
        for (int r = row; r < stored + 1; ++r) {
            for (int col = 0; col < static_cast<int>(cols); ++col) CellChanged.Emit(col, r);
        }
    }
    SetRowCount(rowCount_ + 1);
    Changed.Emit();
}

}  // namespace korvane::ui
