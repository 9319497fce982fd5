/*
 * Gathers the standings and the lap table into one sheet of texts: a title with subtitle lines,
 * then two tables with caption, header and rows. The header, key columns and rows of the standings
 * come from the same column choice, so they line up. The lap table's cells are copied as they
 * stand, its row 0 becoming the header.
 */
#include "export/ResultsSheet.h"

#include <algorithm>

#include "results/Columns.h"
#include "results/LapTable.h"

namespace korvane {

namespace {

// "2026-12-22 14:03:05" as people in Russia write it, "22.12.2026 14:03:05"; another text as it is.
std::string LocalDateText(const std::string& journal) {
    // Only the length and the separators are tested, not the digits; substr(10) below keeps the
    // space together with the time.
    if (journal.size() != 19 || journal[4] != '-' || journal[7] != '-' || journal[10] != ' ') return journal;
    return journal.substr(8, 2) + "." + journal.substr(5, 2) + "." + journal.substr(0, 4) +
           journal.substr(10);
}

// The columns from the left that tell whose row it is.
int KeyColumns(const ColumnChoice& columns) {
    // Counting stops at the first column that does not identify, so an identifying one further
    // right would not count.
    const auto end = std::find_if(columns.begin(), columns.end(),
                                  [](const StandingsColumn* column) { return !column->identifies; });
    return static_cast<int>(end - columns.begin());
}

}  // namespace

ResultsSheet MakeResultsSheet(const Standings& s, const LapTable& lapTable, const ResultsSheetInfo& info) {
    ResultsSheet sheet;
    sheet.title = info.eventName.empty() ? "Результаты заезда" : info.eventName;
    if (!info.eventName.empty()) sheet.subtitle.push_back("Результаты заезда");
    std::string when = "Старт: " + (info.started.empty() ? std::string("—") : LocalDateText(info.started));
    when += "   Время заезда: " + std::to_string(info.rideMinutes) + " мин";
    sheet.subtitle.push_back(when);

    sheet.standings.caption = "Итоги";
    const ColumnChoice columns = StandingsColumns(true, true);
    sheet.standings.header = StandingsHeaderRow(columns);
    sheet.standings.keyColumns = KeyColumns(columns);
    for (const Standings::Competitor& c : s.competitors)
        sheet.standings.rows.push_back(StandingsRow(c, columns));
    if (AnyExactLapMarked(s)) sheet.standings.note = ExactLapLegend();

    sheet.laps.caption = "Время прохождения кругов";
    sheet.laps.keyColumns = 1;
    for (int col = 0; col < lapTable.ColCount(); ++col) sheet.laps.header.push_back(lapTable.Cell(col, 0));
    for (int row = 1; row < lapTable.RowCount(); ++row) {
        std::vector<std::string> cells;
        bool any = false;
        for (int col = 0; col < lapTable.ColCount(); ++col) {
            cells.push_back(lapTable.Cell(col, row));
            any = any || !cells.back().empty();
        }
        // Rows with no text in any cell are left out, so an index in laps.rows can fall behind the
        // lap table's row number.
        if (any) sheet.laps.rows.push_back(std::move(cells));
    }
    return sheet;
}

}  // namespace korvane
