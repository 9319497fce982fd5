// Writes the standings and the lap table of sample races as the statistics page saves them, into the
// folder given as the only argument: for each race NAME.standings.csv, NAME.laps.csv and NAME.json,
// the cells each file must hold (the statistics table's cells with names, the lap table's cells).
// check_csv.py reads the files back with Python's csv module, check_csv_libreoffice.py through Calc.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "export/ResultsCsv.h"
#include "results/Columns.h"
#include "results/LapTable.h"
#include "results/Standings.h"
#include "ride/StartList.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

struct Race {
    const char* name;
    std::vector<StartList::Rider> riders;
    std::vector<std::vector<std::string>> rows;  // number, then pass times
};

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonRows(const std::vector<std::vector<std::string>>& rows) {
    std::string out = "[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r ? ",\n [" : "\n [";
        for (std::size_t c = 0; c < rows[r].size(); ++c) out += (c ? ", " : "") + Json(rows[r][c]);
        out += "]";
    }
    return out + "]";
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::vector<Race> kRaces = {
    {"cyrillic",
     {{"7", "Ёлкин Пётр", ""}, {"12", "Щукина Юлия", "Юниоры"}},
     {{"12", "00:01:05:32", "00:02:11:03"}, {"7", "00:01:09:84", "00:02:20:47", "00:03:30:00"}, {"9"}}},
    {"commas-and-quotes",
     {{"1", "Иванов, Иван", ""}, {"2", "Smith \"Smithy\" John", ""}, {"3", "\"В кавычках\"", ""}},
     {{"1", "00:00:50:00"}, {"2", "00:00:51:00"}, {"3", "00:00:52:00"}}},
    {"awkward-numbers",
     {{"1,5", "Запятая в номере", ""}, {" 8", "Пробел", ""}, {"9 ", "Пробел в конце ", ""}},
     {{"1,5", "00:01:00:00"},
      {"a\"b", "00:01:01:00"},
      {"x\ny", "00:01:02:00"},
      {" 8", "00:01:03:00"},
      {"9 ", "00:01:04:00"}}},
    {"no-names", {}, {{"5", "00:02:00:00"}, {"6", "00:02:00:00", "00:04:00:00"}}},
    // Names and numbers from a web form that a spreadsheet would run as formulas.
    {"formulas",
     {{"=1+1", "=HYPERLINK(\"http://example.invalid\";\"клик\")", ""},
      {"-5", "+7 (900) 000-00-00", "@SUM(A1)"},
      {"+3", "\tТабуляция", "-"},
      {"@4", "Петров", ""}},
     {{"=1+1", "00:01:00:00", "00:02:00:00"},
      {"-5", "00:01:01:00", "00:02:01:00"},
      {"+3", "00:01:02:00"},
      {"@4", "00:01:03:00"},
      {"=A1", "00:01:04:00"}}},
};

// What a spreadsheet must show of a cell: a text that begins like a formula with an apostrophe before
// it, which keeps it text.
std::string Shown(const std::string& cell) {
    const bool formula = !cell.empty() && std::string("=+-@\t\r").find(cell[0]) != std::string::npos;
    return formula ? "'" + cell : cell;
}

// The standings' cells as the file holds them: the gap without its plus, every cell as shown.
std::vector<std::string> ShownStandingsRow(const Standings::Competitor& c, bool named) {
    std::vector<std::string> cells = StandingsRow(c, named, true);
    const std::size_t gap = named ? 7 : 6;
    if (!cells[gap].empty()) cells[gap] = cells[gap].substr(1);
    for (std::string& cell : cells) cell = Shown(cell);
    return cells;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    using namespace korvane;
    if (argc != 2) {
        std::cerr << "usage: korvane_csv_samples FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const Race& race : kRaces) {
        std::size_t width = 1;
        for (const auto& row : race.rows) width = std::max(width, row.size());
        LapTable grid(static_cast<int>(width), static_cast<int>(race.rows.size()) + 1);
        grid.SetCell(0, 0, "Участник №");
        for (std::size_t k = 1; k < width; ++k)
            grid.SetCell(static_cast<int>(k), 0, "Круг " + std::to_string(k));
        for (std::size_t r = 0; r < race.rows.size(); ++r)
            for (std::size_t c = 0; c < race.rows[r].size(); ++c)
                grid.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, race.rows[r][c]);
        StartList list;
        for (const auto& rider : race.riders) list.Set(rider);
        Standings s = ComputeStandings(grid);
        NameCompetitors(s, list);
        const bool named = !list.Empty();

        // The cells as the statistics page shows them, as a spreadsheet must show them; the file must read
        // back as exactly these.
        std::vector<std::vector<std::string>> standings{StandingsHeaderRow(named, true)};
        for (const auto& c : s.competitors) standings.push_back(ShownStandingsRow(c, named));
        std::vector<std::vector<std::string>> laps;
        for (int row = 0; row < grid.RowCount(); ++row) {
            std::vector<std::string> cells;
            for (int col = 0; col < grid.ColCount(); ++col) cells.push_back(Shown(grid.Cell(col, row)));
            laps.push_back(cells);
        }
        const std::string name = race.name;
        Write(folder / (name + ".standings.csv"), StandingsCsv(s, named));
        Write(folder / (name + ".laps.csv"), LapTableCsv(grid));
        Write(folder / (name + ".json"),
              "{\"standings\": " + JsonRows(standings) + ",\n\"laps\": " + JsonRows(laps) + "}\n");
    }
    return 0;
}
