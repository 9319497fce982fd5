#pragma once

#include <string>
#include <vector>

#include "app/MainForm.h"
#include "support/HeardSound.h"

namespace korvane::test {

using Table = std::vector<std::vector<std::string>>;

// What a grid shows: its rows 0..RowCount-1, each with columns 0..ColCount-1.
inline Table Shown(const ui::StringGrid& g) {
    Table t(static_cast<std::size_t>(g.RowCount()));
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c) t[r].push_back(g.Cell(c, r));
    return t;
}

// Every stored cell of a grid inside a window larger than anything the test writes.
inline Table Stored(const ui::StringGrid& g, int cols, int rows) {
    Table t(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) t[r].push_back(g.Cell(c, r));
    return t;
}

inline void CopyCells(const ui::StringGrid& from, ui::StringGrid& to, int cols, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) to.SetCell(c, r, from.Cell(c, r));
    to.SetColCount(from.ColCount());
    to.SetRowCount(from.RowCount());
}

// Stands in for the level meter and the clock around the detector: one pass is one hit before a tick,
// stamped with the given time text ("HH:MM:SS:hh"). The dead time is one tick, spent by a second tick.
class PassLogDriver {
  public:
    explicit PassLogDriver(MainForm& form) : f_(form) { f_.deadTimeSlider.SetPosition(1); }

    void Type(int row, const std::string& number) { f_.passLog.SetCell(0, row, number); }
    void EraseTime(int row) { f_.passLog.SetCell(1, row, ""); }
    void Refresh() { f_.refreshButton.Click(); }

    // Returns the pass-log row that was stamped.
    int Pass(const std::string& time) {
        f_.elapsedLabel.SetCaption(time.substr(0, 8));
        f_.elapsedHundredthsLabel.SetCaption(time.substr(8));
        const int row = f_.passes.NextRow();
        test::Hear(f_.heard, 1, 900);
        f_.OnDetectorTick();
        f_.OnDetectorTick();
        return row;
    }

  private:
    MainForm& f_;
};

}  // namespace korvane::test
