/*
 * Fills the grid from the lap table once, then keeps it current through the table's signals, while
 * edits made in the grid go to the table.
 */
#include "app/LapTableView.h"

#include "results/LapTable.h"
#include "ui/StringGrid.h"

namespace korvane {

LapTableView::LapTableView(LapTable& table, ui::StringGrid& grid) : table_(table), grid_(grid) {
    for (int row = 0; row <= grid.RowCount(); ++row) grid.ClearRow(row);
    ShowShape();
    for (int row = 0; row < table.RowCount(); ++row)
        for (int col = 0; col < table.ColCount(); ++col) grid.SetCell(col, row, table.Cell(col, row));
    table.CellChanged.Connect([this](int col, int row) { grid_.SetCell(col, row, table_.Cell(col, row)); });
    table.ShapeChanged.Connect([this] { ShowShape(); });
    // table_ is a const reference, so edits go through the constructor's own reference to the same
    // table.
    grid.OnEdit = [&table](int col, int row, const std::string& text) { table.Edit(col, row, text); };
}

void LapTableView::ShowShape() {
    grid_.SetColCount(table_.ColCount());
    grid_.SetRowCount(table_.RowCount());
}

}  // namespace korvane
