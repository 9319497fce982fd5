#include "export/ResultsCsv.h"

#include "export/Csv.h"
#include "ui/StringGrid.h"

namespace korvane {

std::string StandingsCsv(const Standings& s, bool names) {
    std::string out(kUtf8Bom);
    out += CsvLine(StandingsHeaderRow(names, true));
    for (const Standings::Competitor& c : s.competitors) out += CsvLine(StandingsRow(c, names, true));
    return out;
}

std::string LapTableCsv(const ui::StringGrid& table) {
    std::string out(kUtf8Bom);
    for (int row = 0; row < table.RowCount(); ++row) {
        std::vector<std::string> cells;
        bool any = row == 0;
        for (int col = 0; col < table.ColCount(); ++col) {
            cells.push_back(table.Cell(col, row));
            any = any || !cells.back().empty();
        }
        if (any) out += CsvLine(cells);
    }
    return out;
}

}  // namespace korvane
