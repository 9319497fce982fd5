#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

namespace ui {
class StringGrid;
}

// The pass log's next row, the stamping of a pass into it and the operator's corrections of it: the
// journal first, so that a crash from then on loses nothing, then the grid, then the lap table. A
// struck row stays in the log, drawn struck, and counts nowhere; a pass stamped by hand carries a note
// and keeps the detector's time text.
class PassLog {
  public:
    struct Outlets {
        // Writes the pass to the journal before it shows; `manual` for a pass stamped by hand.
        std::function<void(std::int32_t row, const std::string& time, bool manual)> journal;
        // Places the pass, already in the grid, into the live lap table.
        std::function<void(std::int32_t row)> placeLive;
        // Writes a strike (or its return) to the journal before it shows.
        std::function<void(std::int32_t row, bool struck)> journalStrike;
        // Writes a pass put in between to the journal before it shows.
        std::function<void(std::int32_t row, const std::string& time, const std::string& number)>
            journalInsert;
        // Builds the lap table again from the whole log, as Refresh does.
        std::function<void()> rebuild;
    };

    // The note of a pass stamped by hand.
    static constexpr const char* kManualNote = "Отсечка вручную";

    // The grid must outlive the log.
    PassLog(ui::StringGrid& grid, Outlets outlets);

    // Stamps the time text into the next row, which then moves one down. The row keeps the sound
    // position of the pass's first loud sample (its onset), when there is one, as its value.
    void Stamp(const std::string& time, std::optional<std::int64_t> onset = std::nullopt) {
        Stamp(time, false, onset);
    }
    // A pass stamped by the operator: the same, marked as manual, with no onset.
    void StampByHand(const std::string& time) { Stamp(time, true, std::nullopt); }
    // Strikes (or returns) the stamped rows among `rows`; false when none of them changes.
    bool Strike(const std::vector<std::int32_t>& rows, bool struck);
    // Puts a pass in among the stamped ones in time order, after the passes of the same time; the rows
    // from there on move one down. Nothing changes and the reason is returned, in Russian, when the time
    // text is no pass time.
    std::optional<std::string> Insert(const std::string& time, const std::string& number);
    // The row a pass of this time goes into.
    std::int32_t InsertRowFor(const std::string& time) const;

    // The row the next pass goes into.
    std::int32_t NextRow() const { return nextRow_; }
    // A cleared log: the next pass goes into the first row, and no row is struck or marked.
    void StartOver();
    // A restored ride goes on at the row its journal recorded.
    void ResumeAt(std::int32_t row) { nextRow_ = row; }

  private:
    void Stamp(const std::string& time, bool manual, std::optional<std::int64_t> onset);

    ui::StringGrid& grid_;
    Outlets outlets_;
    std::int32_t nextRow_ = 1;
};

}  // namespace korvane
