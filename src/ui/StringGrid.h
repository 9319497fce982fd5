#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/TextCells.h"

namespace korvane::ui {

// Text cells addressed (column, row) from 0. The counts decide what is shown and what loops cover,
// not what is stored: cells beyond them keep their text and read back as stored.
class StringGrid : public Control {
  public:
    StringGrid(std::string name, int colCount, int rowCount)
        : Control(ControlKind::StringGrid, std::move(name)), colCount_(colCount), rowCount_(rowCount) {}

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    void SetColCount(int count);
    void SetRowCount(int count);

    const std::string& Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);

    // Empties the column's cells in rows 0..RowCount-1.
    void ClearCol(int col);
    // Empties every stored cell of the row, also those at or beyond ColCount.
    void ClearRow(int row);
    // Whether every stored cell of the row, also those at or beyond ColCount, is empty.
    bool RowEmpty(int row) const;

    // The operator's edit of a cell: OnEdit decides what becomes of it (the form keeps a record of the
    // pass log's edits); without a handler the text goes into the cell.
    void UserEdit(int col, int row, const std::string& text) {
        if (OnEdit) {
            OnEdit(col, row, text);
        } else {
            SetCell(col, row, text);
        }
    }
    std::function<void(int col, int row, const std::string& text)> OnEdit;

    // How a row is drawn beside its text: struck through (a row that counts nowhere) and a note shown
    // on hovering it (a row drawn in the marked colour). Neither changes the cells' text.
    bool RowStruck(int row) const;
    void SetRowStruck(int row, bool struck);
    const std::string& RowNote(int row) const;
    void SetRowNote(int row, const std::string& note);

    // The operator's corrections of whole rows; a view offers them only where a handler is set. Strike
    // (or return) the rows; add a row from the texts of its cells, first column first, true when the row
    // was taken (a refused one is told to the operator by the handler).
    std::function<void(const std::vector<int>& rows, bool struck)> OnStrikeRows;
    std::function<bool(const std::vector<std::string>& cells)> OnAddRow;
    // The operator goes down from the last row (the down key or Enter there): a grid with a handler
    // grows by an empty row, so numbers can be typed ahead as far as the operator likes.
    std::function<void()> OnExtend;

    // Row 0 is the fixed header; the operator edits rows 1 and below.
    bool Editable(int /*col*/, int row) const { return row >= 1; }

    // Finer notifications than Changed, so a view can repaint one cell instead of the whole table.
    Signal<int, int> CellChanged;
    Signal<> ShapeChanged;
    // The row's look (struck, note) changed.
    Signal<int> RowLookChanged;

  private:
    struct Look {
        bool struck = false;
        std::string note;
    };
    TextCells cells_;
    std::vector<Look> looks_;
    int colCount_;
    int rowCount_;
};

}  // namespace korvane::ui
