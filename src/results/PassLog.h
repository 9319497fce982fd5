#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

namespace ui {
class StringGrid;
}

// The pass log's next row, and the stamping of a pass into it: the journal first, so that a crash from
// then on loses no pass, then the grid, then the live lap table.
class PassLog {
  public:
    struct Outlets {
        // Writes the pass to the journal before it shows.
        std::function<void(std::int32_t row, const std::string& time)> journal;
        // Places the pass, already in the grid, into the live lap table.
        std::function<void(std::int32_t row)> placeLive;
    };

    // The grid must outlive the log.
    PassLog(ui::StringGrid& grid, Outlets outlets);

    // Stamps the time text into the next row, which then moves one down.
    void Stamp(const std::string& time);
    // The row the next pass goes into.
    std::int32_t NextRow() const { return nextRow_; }
    // A cleared log: the next pass goes into the first row.
    void StartOver() { nextRow_ = 1; }
    // A restored ride goes on at the row its journal recorded.
    void ResumeAt(std::int32_t row) { nextRow_ = row; }

  private:
    ui::StringGrid& grid_;
    Outlets outlets_;
    std::int32_t nextRow_ = 1;
};

}  // namespace korvane
