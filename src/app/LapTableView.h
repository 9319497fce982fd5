#pragma once

namespace korvane {

class LapTable;
namespace ui {
class StringGrid;
}

// The lap table's grid as a view of the lap table: every cell and count the table holds, and each change
// of them; the operator's edits of a cell go to the table.
class LapTableView {
  public:
    // Both must outlive the view.
    LapTableView(LapTable& table, ui::StringGrid& grid);

  private:
    void ShowShape();

    const LapTable& table_;
    ui::StringGrid& grid_;
};

}  // namespace korvane
