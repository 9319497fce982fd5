#pragma once

#include <string>
#include <vector>

#include "app/MainForm.h"
#include "support/HeardSound.h"
#include "support/RideCells.h"

namespace korvane::test {

using Table = std::vector<std::vector<std::string>>;

// What a grid or the lap table shows: its rows 0..RowCount-1, each with columns 0..ColCount-1.
template <class Grid>
Table Shown(const Grid& g) {
    Table t(static_cast<std::size_t>(g.RowCount()));
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c) t[r].push_back(g.Cell(c, r));
    return t;
}

// What the pass log shows of a ride: its header and rows 1..RowCount-1, number and time.
inline Table Shown(const Ride& ride) {
    Table t{{"Участник №", "Время"}};
    for (int r = 1; r < ride.RowCount(); ++r) t.push_back({ride.Row(r).number, ride.TimeText(r)});
    return t;
}

// Every stored cell of a grid inside a window larger than anything the test writes.
template <class Grid>
Table Stored(const Grid& g, int cols, int rows) {
    Table t(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) t[r].push_back(g.Cell(c, r));
    return t;
}

template <class From, class To>
void CopyCells(const From& from, To& to, int cols, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) to.SetCell(c, r, from.Cell(c, r));
    to.SetColCount(from.ColCount());
    to.SetRowCount(from.RowCount());
}

// Stands in for the level meter and the clock around the detector: one pass is one hit before a tick,
// stamped with the given time text ("HH:MM:SS:hh"). The dead time is one tick, spent by a second tick.
class PassLogDriver {
  public:
    explicit PassLogDriver(MainForm& form) : f_(form) { f_.Ui().deadTimeSlider.SetPosition(1); }

    void Type(int row, const std::string& number) {
        test::RideCells(f_.CurrentRide()).SetCell(0, row, number);
    }
    void EraseTime(int row) { test::RideCells(f_.CurrentRide()).SetCell(1, row, ""); }
    void Refresh() { f_.Ui().refreshButton.Click(); }

    // Returns the pass-log row that was stamped.
    int Pass(const std::string& time) {
        f_.Ui().elapsedLabel.SetCaption(time.substr(0, 8));
        f_.Ui().elapsedHundredthsLabel.SetCaption(time.substr(8));
        f_.Clock().RestoreShown(ParsePassTime(time).value_or(0));
        const int row = f_.CurrentRide().NextRow();
        test::Hear(f_.Heard(), 1, 900);
        f_.OnDetectorTick();
        f_.OnDetectorTick();
        return row;
    }

  private:
    MainForm& f_;
};

}  // namespace korvane::test
