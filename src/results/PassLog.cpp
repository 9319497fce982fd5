#include "results/PassLog.h"

#include <utility>

#include "results/Standings.h"
#include "ui/StringGrid.h"

namespace korvane {

PassLog::PassLog(ui::StringGrid& grid, Outlets outlets) : grid_(grid), outlets_(std::move(outlets)) {}

void PassLog::Stamp(const std::string& time, bool manual, std::optional<std::int64_t> onset) {
    // One row more keeps four rows free below the next one for numbers typed ahead.
    grid_.SetRowCount(grid_.RowCount() + 1);
    if (outlets_.journal) outlets_.journal(nextRow_, time, manual);
    // The note and the onset go on before the time, so the row never shows as a pass of the detector,
    // and whatever reads the time finds its onset with it.
    grid_.SetRowNote(nextRow_, manual ? kManualNote : "");
    grid_.SetRowValue(nextRow_, onset);
    grid_.SetCell(1, nextRow_, time);
    if (outlets_.placeLive) outlets_.placeLive(nextRow_);
    ++nextRow_;
}

bool PassLog::Strike(const std::vector<std::int32_t>& rows, bool struck) {
    bool changed = false;
    for (const std::int32_t row : rows) {
        // Only a stamped row is a pass; a row with a number typed ahead has nothing to strike.
        if (row < 1 || row >= nextRow_ || grid_.Cell(1, row).empty() || grid_.RowStruck(row) == struck)
            continue;
        if (outlets_.journalStrike) outlets_.journalStrike(row, struck);
        grid_.SetRowStruck(row, struck);
        changed = true;
    }
    if (changed && outlets_.rebuild) outlets_.rebuild();
    return changed;
}

std::int32_t PassLog::InsertRowFor(const std::string& time) const {
    const std::optional<Hundredths> at = ParsePassTime(time);
    std::int32_t row = nextRow_;
    // From the last stamped row up, past every pass later than this one; a row whose text is no time
    // (the operator's typing) is passed by.
    while (row > 1) {
        const std::optional<Hundredths> above = ParsePassTime(grid_.Cell(1, row - 1));
        if (above && at && *above <= *at) break;
        --row;
    }
    return row;
}

std::optional<std::string> PassLog::Insert(const std::string& time, const std::string& number) {
    // Only the log's own form: two digits at least for the hours, two for each other part, in range.
    const std::optional<Hundredths> at = ParsePassTime(time);
    if (!at || FormatPassTime(*at) != time) {
        return "«" + time +
               "» — не время отсечки. Время пишется так же, как в таблице отсечек: часы, минуты, секунды и "
               "сотые через двоеточие, например 00:12:34:56.";
    }
    const std::int32_t row = InsertRowFor(time);
    if (outlets_.journalInsert) outlets_.journalInsert(row, time, number);
    grid_.InsertRow(row);
    grid_.SetCell(0, row, number);
    grid_.SetCell(1, row, time);
    ++nextRow_;
    if (outlets_.rebuild) outlets_.rebuild();
    return std::nullopt;
}

void PassLog::StartOver() {
    grid_.ClearRowLooks();
    nextRow_ = 1;
}

}  // namespace korvane
