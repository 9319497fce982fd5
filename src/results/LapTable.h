#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/Signal.h"
#include "ui/TextCells.h"

namespace korvane {

// The lap table: one row per competitor (its number in column 0, the time of its k-th pass in column k),
// row 0 its header. The live placements and Refresh build it from the passes; the operator may edit any
// cell of it, and the standings and every file of it read it as it then stands. Cells are addressed
// (column, row) from 0. The counts decide what is shown and what loops cover, not what is stored: cells
// beyond them keep their text and read back as stored (a lap header hidden by a reset shows again when
// the table widens).
class LapTable {
  public:
    // The cleared table.
    LapTable() { Clear(); }
    // An empty table of these counts, without even the header (for building one cell by cell).
    LapTable(int colCount, int rowCount)
        : colCount_(std::max(colCount, 0)), rowCount_(std::max(rowCount, 0)) {}
    LapTable(const LapTable&) = delete;
    LapTable& operator=(const LapTable&) = delete;

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    void SetColCount(int count);
    void SetRowCount(int count);

    const std::string& Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    // The operator's edit: only the data rows, row 1 and below, are the operator's.
    void Edit(int col, int row, const std::string& text) {
        if (row >= 1 && col >= 0) SetCell(col, row, text);
    }

    // Empties every stored cell of the row, also those at or beyond ColCount.
    void ClearRow(int row);
    // Whether every stored cell of the row, also those at or beyond ColCount, is empty.
    bool RowEmpty(int row) const;
    // The cleared table of a new race: the data rows and the first row below them emptied, one column and
    // one empty data row shown, the number's header written. Rows further down keep what they hold.
    void Clear();

    // The same counts and stored cells, with no listener: what a file is built from away from the loop
    // while this one goes on changing.
    std::unique_ptr<LapTable> CopyOfCells() const;

    ui::Signal<int, int> CellChanged;
    ui::Signal<> ShapeChanged;

    static constexpr const char* kNumberHeader = "Участник №";

  private:
    ui::TextCells cells_;
    int colCount_ = 1;
    int rowCount_ = 2;
};

}  // namespace korvane
