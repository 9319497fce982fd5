/*
 * Holds each row as its own list, only as wide as its furthest written cell. Reads outside the
 * stored part give the empty text; writes extend it.
 */
#include "ui/TextCells.h"

#include <algorithm>

namespace korvane::ui {

namespace {
const std::string kEmpty;
}

const std::string& TextCells::Cell(int col, int row) const {
    if (row < 0 || col < 0 || row >= StoredRows()) return kEmpty;
    const auto& cells = rows_[static_cast<std::size_t>(row)];
    if (col >= static_cast<int>(cells.size())) return kEmpty;
    return cells[static_cast<std::size_t>(col)];
}

bool TextCells::SetCell(int col, int row, const std::string& text) {
    // Writing the empty text to a cell not stored matches what Cell returns, so nothing grows.
    if (row < 0 || col < 0 || Cell(col, row) == text) return false;
    // In an empty store, column 2 of row 4 makes five rows, the last with three cells.
    if (row >= StoredRows()) rows_.resize(static_cast<std::size_t>(row) + 1);
    auto& cells = rows_[static_cast<std::size_t>(row)];
    if (col >= static_cast<int>(cells.size())) cells.resize(static_cast<std::size_t>(col) + 1);
    cells[static_cast<std::size_t>(col)] = text;
    return true;
}

int TextCells::StoredCols(int row) const {
    if (row < 0 || row >= StoredRows()) return 0;
    return static_cast<int>(rows_[static_cast<std::size_t>(row)].size());
}

bool TextCells::RowEmpty(int row) const {
    if (row < 0 || row >= StoredRows()) return true;
    const auto& cells = rows_[static_cast<std::size_t>(row)];
    // A row stored without cells counts as empty too.
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return cell.empty(); });
}

}  // namespace korvane::ui
