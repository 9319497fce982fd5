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
    return cells_.Cell(col, row);
}

void StringGrid::SetCell(int col, int row, const std::string& text) {
    if (cells_.SetCell(col, row, text)) CellChanged.Emit(col, row);
}

std::unique_ptr<StringGrid> StringGrid::CopyOfCells() const {
    auto copy = std::make_unique<StringGrid>(Name(), colCount_, rowCount_);
    copy->cells_ = cells_;
    return copy;
}

void StringGrid::ClearCol(int col) {
    for (int row = 0; row < rowCount_; ++row) SetCell(col, row, "");
}

void StringGrid::ClearRow(int row) {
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
    const int stored = cells_.StoredRows();
    if (cells_.InsertRow(row)) {
        const int cols = cells_.WidestRow();
        for (int r = row; r < stored + 1; ++r) {
            for (int col = 0; col < cols; ++col) CellChanged.Emit(col, r);
        }
    }
    SetRowCount(rowCount_ + 1);
    Changed.Emit();
}

}  // namespace korvane::ui
