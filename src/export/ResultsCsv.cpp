#include "export/ResultsCsv.h"

#include <cstddef>

#include "export/Csv.h"
#include "results/Columns.h"
#include "results/LapTable.h"

namespace korvane {

namespace {

// Cells as a spreadsheet must show them: a number or a name typed or imported that begins like a
// formula stays text.
std::string SpreadsheetLine(std::vector<std::string> cells) {
    for (std::string& cell : cells) cell = SpreadsheetText(cell);
    return CsvLine(cells);
}

// The gap without the plus the window puts before it: a spreadsheet would take "+1 круг" for a formula,
// and under "Отставание" the sign says nothing more.
std::vector<std::string> StandingsCsvRow(const Standings::Competitor& c, const ColumnChoice& columns) {
    std::vector<std::string> cells = StandingsRow(c, columns);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->kind == CellKind::kGap && cells[i].starts_with('+')) cells[i].erase(0, 1);
    return cells;
}

}  // namespace

std::string StandingsCsv(const Standings& s, bool names) {
    const ColumnChoice columns = StandingsColumns(names, true);
    std::string out(kUtf8Bom);
    out += SpreadsheetLine(StandingsHeaderRow(columns));
    for (const Standings::Competitor& c : s.competitors) out += SpreadsheetLine(StandingsCsvRow(c, columns));
    return out;
}

std::string LapTableCsv(const LapTable& table) {
    std::string out(kUtf8Bom);
    for (int row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> cells;
        bool any = row == 0;
        for (int col = 0; col < table.ColCount(); ++col) {
            cells.push_back(table.Cell(col, row));
            any = any || !cells.back().empty();
        }
        if (any) out += SpreadsheetLine(std::move(cells));
    }
    return out;
}

}  // namespace korvane
