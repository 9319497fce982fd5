#include "export/ResultsCsv.h"

#include "export/Csv.h"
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
std::vector<std::string> StandingsCsvRow(const Standings::Competitor& c, bool names) {
    std::vector<std::string> cells = StandingsRow(c, names, true);
    std::string& gap = cells[StandingsHeader().size() - 1 + (names ? 1 : 0)];
    if (gap.starts_with('+')) gap.erase(0, 1);
    return cells;
}

}  // namespace

std::string StandingsCsv(const Standings& s, bool names) {
    std::string out(kUtf8Bom);
    out += SpreadsheetLine(StandingsHeaderRow(names, true));
    for (const Standings::Competitor& c : s.competitors) out += SpreadsheetLine(StandingsCsvRow(c, names));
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
