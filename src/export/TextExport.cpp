#include "export/TextExport.h"

#include <algorithm>

#include "export/Csv.h"
#include "export/TextEncoding.h"
#include "results/LapTable.h"

namespace korvane {

namespace {

// Calls `cell(col, row, text)` for each cell of the file in its order and `separator(text)` for what
// follows it.
template <class Cell, class Separator>
void WalkLapTableText(const LapTable& lapTable, Cell cell, Separator separator) {
    const int rows = lapTable.RowCount() + 2;
    const int cols = lapTable.ColCount() + 2;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            cell(c, r, SpreadsheetText(lapTable.Cell(c, r)));
            separator((r > 0 && c == 0) ? "\t\t" : "\t");
        }
        separator("\r\n");
    }
}

// How many cells the note names; the rest it counts.
constexpr std::size_t kNamedCells = 5;
// A cell's text is quoted up to this many characters: the operator finds the cell by its beginning.
constexpr std::size_t kQuotedCharacters = 40;

std::string Quoted(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counting lead bytes cuts only between whole characters.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters++ == kQuotedCharacters) return "«" + text.substr(0, i) + "…»";
    }
    return "«" + text + "»";
}

// "ячейка", "ячейки" or "ячеек", as the count wants.
std::string CellsWord(std::size_t n) {
    const std::size_t tens = n % 100;
    const std::size_t ones = n % 10;
    if (tens >= 11 && tens <= 14) return "ячеек";
    if (ones == 1) return "ячейка";
    if (ones >= 2 && ones <= 4) return "ячейки";
    return "ячеек";
}

// The cell by what it holds and where the operator sees it: a number, a heading, or a time in the row
// of a number under a heading.
std::string CellPlace(const LapTable& lapTable, GridCell cell) {
    const std::string& text = lapTable.Cell(cell.col, cell.row);
    if (cell.row == 0) return "заголовок " + Quoted(text);
    if (cell.col == 0) return "номер " + Quoted(text);
    const std::string& number = lapTable.Cell(0, cell.row);
    const std::string& heading = lapTable.Cell(cell.col, 0);
    return Quoted(text) +
           (number.empty() ? " в строке " + std::to_string(cell.row) : " у номера " + Quoted(number)) +
           (heading.empty() ? ", в столбце " + std::to_string(cell.col + 1)
                            : ", в столбце " + Quoted(heading));
}

}  // namespace

bool LapTableEmpty(const LapTable& lapTable) {
    return lapTable.RowCount() <= 2 && lapTable.Cell(1, 1).empty();
}

std::string LapTableText(const LapTable& lapTable) {
    std::string text;
    const auto append = [&text](std::string_view piece) { text += piece; };
    WalkLapTableText(
        lapTable, [&append](int, int, const std::string& cell) { append(cell); }, append);
    return text;
}

LapTableTextBytes EncodeLapTableText(const LapTable& lapTable) {
    LapTableTextBytes file;
    Windows1251Encoder encoder;
    WalkLapTableText(
        lapTable,
        [&](int col, int row, const std::string& cell) {
            if (encoder.Append(cell, file.bytes) > 0) file.lost.push_back({col, row});
        },
        [&file](std::string_view separator) { file.bytes += separator; });
    return file;
}

std::string LapTableTextFile(const LapTable& lapTable) {
    return EncodeLapTableText(lapTable).bytes;
}

std::string LostCharactersNote(const LapTable& lapTable, const std::vector<GridCell>& lost) {
    if (lost.empty()) return "";
    std::string note =
        "Файл записан в кодировке Windows-1251, а в ней нет некоторых знаков: вместо каждого из них в файле "
        "стоит «?». Такие знаки были в ячейках:";
    const std::size_t named = std::min(lost.size(), kNamedCells);
    for (std::size_t i = 0; i < named; ++i)
        note += "\n— " + CellPlace(lapTable, lost[i]) + (i + 1 < lost.size() ? ";" : ".");
    if (named < lost.size()) {
        const std::size_t more = lost.size() - named;
        note += "\n— и ещё " + std::to_string(more) + " " + CellsWord(more) + ".";
    }
    return note;
}

}  // namespace korvane
