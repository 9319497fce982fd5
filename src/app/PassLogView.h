#pragma once

namespace korvane {

class Ride;
namespace ui {
class StringGrid;
}

// The pass log's grid as a view of the ride: it shows each row the ride holds (the number, the time,
// struck, the note) and follows every change the ride tells of. What the
// operator does in the grid goes to the ride through the grid's handlers, which the form sets.
class PassLogView {
  public:
    // Both must outlive the view.
    PassLogView(Ride& ride, ui::StringGrid& grid);

  private:
    void ShowRows(int firstRow, int lastRow);

    const Ride& ride_;
    ui::StringGrid& grid_;
};

}  // namespace korvane
