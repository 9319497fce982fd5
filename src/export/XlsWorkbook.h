#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane {

// A workbook of one worksheet whose cells all hold text, in the Excel 97-2003 format: BIFF8 records
// in a "Workbook" stream inside a compound file. Every cell of the sheet's rows and columns is written
// as a text cell, the unset ones as the empty text; the texts go into the shared string table.
class XlsWorkbook {
  public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxCols = 256;
    // The longest text a cell of the format holds, in UTF-16 units.
    static constexpr int kMaxTextLength = 32767;

    // Throws Error (in Russian, for the error box) when the sheet is larger than the format holds.
    XlsWorkbook(std::string sheetName, int rows, int cols);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }

    // Row and column from 0. Throws Error when the text is longer than a cell holds.
    void SetText(int row, int col, std::string_view utf8);

    // The "Workbook" stream, and the whole file.
    std::string Stream() const;
    std::string FileBytes() const;

  private:
    std::uint32_t Intern(std::u16string text);

    std::string sheetName_;
    int rows_;
    int cols_;
    std::vector<std::uint32_t> cells_;  // index into strings_, row by row
    std::vector<std::u16string> strings_;
    std::unordered_map<std::u16string, std::uint32_t> index_;
};

}  // namespace korvane
