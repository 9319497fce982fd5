#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ride/Ride.h"

namespace korvane::test {

// A ride set up row by row as a program would have left it, for tests that start from a given pass log:
// the cells, onsets, strikes and counts go in as a restore puts them, with nothing written to a journal.
class RideCells {
  public:
    explicit RideCells(Ride& ride) : ride_(&ride) {}
    // A ride of its own, showing `rows` rows.
    RideCells(int /*cols*/, int rows) : own_(std::make_unique<Ride>()), ride_(own_.get()) {
        SetRowCount(rows);
    }

    void SetCell(int col, int row, const std::string& text) { ride_->RestoreTyped(col, row, text); }
    void SetRowValue(int row, std::optional<std::int64_t> onset) { ride_->RestoreOnset(row, onset); }
    void SetRowStruck(int row, bool struck) { ride_->RestoreStrike(row, struck); }
    void SetRowCount(int rows) { ride_->RestorePosition(ride_->NextRow(), rows); }
    void ResumeAt(int nextRow) { ride_->RestorePosition(nextRow, ride_->RowCount()); }
    int RowCount() const { return ride_->RowCount(); }
    std::string Cell(int col, int row) const {
        return col == Ride::kNumberColumn ? ride_->Row(row).number : ride_->TimeText(row);
    }

    Ride& Passes() { return *ride_; }
    operator Ride&() { return *ride_; }
    operator const Ride&() const { return *ride_; }

  private:
    std::unique_ptr<Ride> own_;
    Ride* ride_;
};

}  // namespace korvane::test
