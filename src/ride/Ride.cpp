/*
 * Keeps the pass log: stored rows, the number of rows shown and the next row to stamp. Rows count
 * from 1, and storage may be shorter or longer than the count shown. Live changes go to record_
 * first, when there is one, and only then into the rows. The Restore methods make the same kinds
 * of change without recording them, and several live methods finish through them. Signals then
 * tell listeners which rows or what shape changed.
 */
#include "ride/Ride.h"

#include <algorithm>
#include <cmath>

#include "race/RideSamples.h"

namespace korvane {

namespace {
const Pass kNoPass;
}

// Reading a row that is not stored gives the shared empty pass and does not grow the storage.
const Pass& Ride::Row(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return kNoPass;
    return rows_[static_cast<std::size_t>(row)];
}

// Growing may move the rows, so a reference taken earlier must not be used after this call. The
// row must not be negative.
Pass& Ride::Edit(int row) {
    if (row >= static_cast<int>(rows_.size())) rows_.resize(static_cast<std::size_t>(row) + 1);
    return rows_[static_cast<std::size_t>(row)];
}

void Ride::SetRowCount(int count) {
    count = std::max(count, 0);
    if (count == rowCount_) return;
    rowCount_ = count;
    ShapeChanged.Emit();
}

void Ride::Stamp(Hundredths time, std::optional<std::int64_t> onset) {
    StampRow(time, onset, false);
}

void Ride::StampByHand(Hundredths time) {
    StampRow(time, std::nullopt, true);
}

// The number and the struck mark are left alone, so a number typed ahead into this row joins the
// time stamped here.
void Ride::StampRow(Hundredths time, std::optional<std::int64_t> onset, bool byHand) {
    const std::int32_t row = nextRow_;
    const PassTime stamped = PassTime::Of(time);
    if (record_) {
        if (byHand) {
            record_->ManualPassStamped(row, stamped.Text());
        } else {
            record_->PassStamped(row, stamped.Text());
        }
    }
    Pass& pass = Edit(row);
    pass.note = byHand ? kManualNote : "";
    pass.onset = onset;
    pass.time = stamped;
    pass.origin = byHand ? PassOrigin::ByHand : PassOrigin::Detected;
    // One row is added for each stamp, which keeps the count of rows below the stamped ones.
    SetRowCount(rowCount_ + 1);
    Tell(row, row);
    Stamped.Emit(row);
    // Moved on last: while the signals above run, nextRow_ still names the row being stamped.
    ++nextRow_;
}

bool Ride::Strike(const std::vector<std::int32_t>& rows, bool struck) {
    bool changed = false;
    for (const std::int32_t row : rows) {
        // Only a stamped row is a pass; a row with a number typed ahead has nothing to strike.
        if (row < 1 || row >= nextRow_ || !Row(row).HasTime() || Row(row).struck == struck) continue;
        if (record_) record_->RowStruck(row, struck);
        Edit(row).struck = struck;
        Tell(row, row);
        changed = true;
    }
    // Sent once for the whole batch, and not at all when each row was skipped.
    if (changed) Rearranged.Emit();
    return changed;
}

// With 10, 20 and 30 seconds in rows 1 to 3, a time of 25 passes row 3, stops at row 2 and returns
// 3. An equal time goes below the one already there.
std::int32_t Ride::PutInRowFor(const std::string& time) const {
    const std::optional<Hundredths> at = ParsePassTime(time);
    std::int32_t row = nextRow_;
    // From the last stamped row up, past every pass later than this one; a row whose text is no time
    // (the operator's typing) is passed by.
    while (row > 1) {
        const std::optional<Hundredths>& above = Row(row - 1).time.value;
        if (above && at && *above <= *at) break;
        --row;
    }
    return row;
}

std::optional<std::string> Ride::PutIn(const std::string& time, const std::string& number) {
    // Only the log's own form: two digits at least for the hours, two for each other part, in range.
    const std::optional<Hundredths> at = ParsePassTime(time);
    // Formatting back and comparing refuses texts that parse but are not in normal form, such as
    // "00:00:90:00" or an hour with a needless leading zero.
    if (!at || FormatPassTime(*at) != time) {
        return "«" + time +
               "» — не время отсечки. Время пишется так же, как в таблице отсечек: часы, минуты, секунды и "
               "сотые через двоеточие, например 00:12:34:56.";
    }
    // Found before anything is inserted, and recorded as a row number, so RestorePutIn can repeat
    // the insertion without searching.
    const std::int32_t row = PutInRowFor(time);
    if (record_) record_->PassInserted(row, time, number);
    RestorePutIn(row, time, number);
    Rearranged.Emit();
    return std::nullopt;
}

bool Ride::Type(int col, int row, const std::string& text) {
    if (col < kNumberColumn || col > kTimeColumn || row < 1) return false;
    const Pass& now = Row(row);
    if ((col == kNumberColumn ? now.number : now.time.Text()) == text) return false;
    // Read before RestoreTyped, which may move the storage behind `now` and overwrite the time.
    const bool wasPass = now.HasTime();
    // On the disk before it shows, like a pass.
    if (record_) record_->PassLogEdited(col, row, text);
    RestoreTyped(col, row, text);
    // True when the edit touched a pass, including one that gained or lost its time. A number
    // typed ahead into a row without a time gives false even though it was stored.
    return wasPass || Row(row).HasTime();
}

void Ride::SetOnset(int row, double exactSeconds) {
    if (row < 1 || row >= nextRow_) return;
    // On the disk before it shows, like a pass.
    if (record_) record_->OnsetSet(row, exactSeconds);
    // Seconds become the nearest whole sample index at kRideSampleRate.
    RestoreOnset(row, std::llround(exactSeconds * kRideSampleRate));
}

void Ride::Extend() {
    SetRowCount(rowCount_ + 1);
}

void Ride::Reset() {
    const int shown = rowCount_;
    // Taken before the count changes, so the notice at the end covers each row that was shown or
    // stored.
    const int last = std::max(shown, StoredRows()) - 1;
    for (int row = 1; row < StoredRows(); ++row) {
        Pass& pass = rows_[static_cast<std::size_t>(row)];
        // Rows beyond the count are not emptied, as a grid's column is not beyond its rows.
        if (row < shown) {
            pass.number.clear();
            pass.time = {};
            pass.origin = PassOrigin::None;
        }
        pass.struck = false;
        pass.note.clear();
        pass.onset.reset();
    }
    nextRow_ = 1;
    SetRowCount(kClearedRowCount);
    if (last >= 1) Tell(1, last);
}

// Neither nextRow_ nor the row count moves here; RestorePosition sets both.
void Ride::RestoreStamp(int row, const std::string& time, std::optional<std::int64_t> onset, bool byHand) {
    if (row < 1) return;
    Pass& pass = Edit(row);
    pass.note = byHand ? kManualNote : "";
    pass.onset = byHand ? std::nullopt : onset;
    pass.time = PassTime::FromText(time);
    pass.origin = byHand ? PassOrigin::ByHand : PassOrigin::Detected;
    Tell(row, row);
}

// Changing the number leaves the time, its origin and its onset as they were.
void Ride::RestoreTyped(int col, int row, const std::string& text) {
    if (row < 1 || col < kNumberColumn || col > kTimeColumn) return;
    Pass& pass = Edit(row);
    if (col == kNumberColumn) {
        pass.number = text;
    } else {
        // A time the operator writes is no longer the time the sound gave.
        pass.onset.reset();
        pass.time = PassTime::FromText(text);
        pass.origin = text.empty() ? PassOrigin::None : PassOrigin::Typed;
    }
    Tell(row, row);
}

// The comparison through Row keeps an unchanged mark from growing the storage.
void Ride::RestoreStrike(int row, bool struck) {
    if (row < 1 || Row(row).struck == struck) return;
    Edit(row).struck = struck;
    Tell(row, row);
}

void Ride::RestorePutIn(int row, const std::string& time, const std::string& number) {
    if (row < 1) return;
    // Inserting at 3 moves the old row 3 to 4 and so on down. A row past the stored ones needs no
    // shift, and Edit creates it.
    if (row < StoredRows()) rows_.insert(rows_.begin() + row, Pass{});
    Pass& pass = Edit(row);
    pass.number = number;
    pass.time = PassTime::FromText(time);
    pass.origin = PassOrigin::PutIn;
    ++nextRow_;
    SetRowCount(rowCount_ + 1);
    // Each row from the inserted one down holds different content now, so the notice runs to the
    // last stored row.
    Tell(row, std::max(StoredRows() - 1, row));
}

void Ride::RestoreOnset(int row, std::optional<std::int64_t> onset) {
    if (row < 1 || Row(row).onset == onset) return;
    Edit(row).onset = onset;
    Tell(row, row);
}

// Both values are taken as given, and only a changed row count is signalled.
void Ride::RestorePosition(std::int32_t nextRow, int rowCount) {
    nextRow_ = nextRow;
    SetRowCount(rowCount);
}

}  // namespace korvane
