#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ride/PassTime.h"
#include "ride/StartList.h"
#include "ui/Signal.h"

namespace korvane {

// How a pass got its time.
enum class PassOrigin {
    None,      // no time yet: a number typed ahead, or an empty row
    Detected,  // the pass detector stamped it from the sound
    ByHand,    // the operator stamped it while the ride ran
    PutIn,     // the operator put it in afterwards, between the others
    Typed,     // the operator typed the time into the row
};

// One row of the pass log: a pass once it has a time, and before that the number typed ahead of it.
struct Pass {
    std::string number;  // exactly as typed; empty until typed
    PassTime time;
    // The sound position of the pass's first loud sample, when the sound gave one.
    std::optional<std::int64_t> onset;
    PassOrigin origin = PassOrigin::None;
    // A struck pass stays in the log and counts nowhere.
    bool struck = false;
    // Shown on hovering the row; a pass stamped by hand carries one.
    std::string note;

    bool HasTime() const { return !time.Empty(); }
};

// What the ride writes down before each change takes effect, so that a crash from then on loses nothing.
class PassJournal {
  public:
    virtual ~PassJournal() = default;
    virtual void PassStamped(std::int32_t row, const std::string& timeText) = 0;
    virtual void ManualPassStamped(std::int32_t row, const std::string& timeText) = 0;
    virtual void RowStruck(std::int32_t row, bool struck) = 0;
    virtual void PassInserted(std::int32_t row, const std::string& timeText, const std::string& number) = 0;
    virtual void PassLogEdited(std::int32_t col, std::int32_t row, const std::string& text) = 0;
    virtual void OnsetSet(std::int32_t row, double exactSeconds) = 0;
};

// Which rows of the ride changed: each from `firstRow` to `lastRow`, both included.
struct RideChange {
    int firstRow = 0;
    int lastRow = 0;
};

// What happened in a ride: its passes in the order of the pass log, row 1 first (row 0 is the log's
// header), the row the next pass goes into, and how many rows the log shows. It changes only through
// the operations below; each is written to the record first, then takes effect, then tells its
// listeners which rows changed.
class Ride {
  public:
    // The note of a pass stamped by hand.
    static constexpr const char* kManualNote = "Отсечка вручную";
    // The column of the number and of the time, as the operator's edits name them.
    static constexpr int kNumberColumn = 0;
    static constexpr int kTimeColumn = 1;
    // The header and four free rows for numbers typed ahead.
    static constexpr int kClearedRowCount = 5;

    // The record must outlive the ride; without one nothing is written down.
    void SetRecord(PassJournal* record) { record_ = record; }

    // The row, or an empty one beyond the last row stored.
    const Pass& Row(int row) const;
    std::string TimeText(int row) const { return Row(row).time.Text(); }
    // The rows the pass log shows, its header included.
    int RowCount() const { return rowCount_; }
    // The row the next pass goes into.
    std::int32_t NextRow() const { return nextRow_; }
    // Rows stored, some of them possibly beyond RowCount.
    int StoredRows() const { return static_cast<int>(rows_.size()); }
    // Who rides: the names of the numbers, from the start list the ride was given.
    const StartList& Riders() const { return riders_; }
    void SetRiders(StartList riders) { riders_ = std::move(riders); }

    // The detector stamps a pass into the next row, which then moves one down; the log grows by a row,
    // so four rows stay free below the next one for numbers typed ahead.
    void Stamp(Hundredths time, std::optional<std::int64_t> onset);
    // The operator stamps one: the same, with the note and no onset.
    void StampByHand(Hundredths time);
    // Strikes (or returns) the stamped rows among `rows`; false when none of them changes.
    bool Strike(const std::vector<std::int32_t>& rows, bool struck);
    // Puts a pass in among the stamped ones in time order, after the passes of the same time; the rows
    // from there on move one down. Nothing changes and the reason is returned, in Russian, when the time
    // text is no pass time in the log's own form.
    std::optional<std::string> PutIn(const std::string& time, const std::string& number);
    // The row a pass of this time goes into.
    std::int32_t PutInRowFor(const std::string& time) const;
    // The operator types into a row's number or time (an empty text clears it). A time typed is no
    // longer the sound's: the row loses its onset. Returns whether the row is or was a pass.
    bool Type(int col, int row, const std::string& text);
    // A re-timing gives a stamped row's time back to the sound: the onset, in seconds from the start.
    void SetOnset(int row, double exactSeconds);
    // The operator goes down from the last row: one row more to type ahead into.
    void Extend();
    // A new race: the rows shown are emptied, no row is struck, marked or has an onset, the next pass
    // goes into row 1 and the log shows its cleared rows.
    void Reset();

    // A restored ride, rebuilt from its record in the order it was written; nothing is written again.
    // A pass stamped (by the detector with its onset, or by hand), and a cell the operator typed.
    void RestoreStamp(int row, const std::string& time, std::optional<std::int64_t> onset, bool byHand);
    void RestoreTyped(int col, int row, const std::string& text);
    void RestoreStrike(int row, bool struck);
    void RestorePutIn(int row, const std::string& time, const std::string& number);
    void RestoreOnset(int row, std::optional<std::int64_t> onset);
    void RestorePosition(std::int32_t nextRow, int rowCount);

    // The rows that changed.
    ui::Signal<const RideChange&> Changed;
    // The shape changed: the row count, or rows moved down by a pass put in.
    ui::Signal<> ShapeChanged;
    // A pass was stamped into the row (after Changed told of it): the live lap table places it.
    ui::Signal<int> Stamped;
    // Passes were struck, returned or put in: what is built of the passes is built again.
    ui::Signal<> Rearranged;

  private:
    Pass& Edit(int row);
    void Tell(int firstRow, int lastRow) { Changed.Emit(RideChange{firstRow, lastRow}); }
    void SetRowCount(int count);
    void StampRow(Hundredths time, std::optional<std::int64_t> onset, bool byHand);

    // Index = row; row 0, the header, holds nothing.
    std::vector<Pass> rows_;
    StartList riders_;
    int rowCount_ = kClearedRowCount;
    std::int32_t nextRow_ = 1;
    PassJournal* record_ = nullptr;
};

}  // namespace korvane
