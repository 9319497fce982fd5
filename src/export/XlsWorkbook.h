#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane {

// A workbook of one worksheet of texts and numbers, in the Excel 97-2003 format: BIFF8 records in a
// "Workbook" stream inside a compound file. The texts go into the shared string table; a cell never
// set is no cell at all, and the sheet's dimensions are those of the cells that are.
class XlsWorkbook {
  public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxCols = 256;
    // The longest text a cell of the format holds, in UTF-16 units.
    static constexpr int kMaxTextLength = 32767;

    // Throws Error (in Russian, for the error box) when the sheet is larger than the format holds.
    XlsWorkbook(std::string sheetName, int rows, int cols);

    // The checks of the constructor and of SetText alone, for a caller that refuses before it builds.
    static void CheckSize(int rows, int cols);
    static void CheckText(int row, int col, std::string_view utf8);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }

    // Row and column from 0. Throws Error when the text is longer than a cell holds.
    void SetText(int row, int col, std::string_view utf8);
    void SetNumber(int row, int col, double value);

    // The "Workbook" stream, and the whole file.
    std::string Stream() const;
    std::string FileBytes() const;

  private:
    static constexpr std::uint32_t kNoCell = 0xFFFFFFFF;
    static constexpr std::uint32_t kNumber = 0x80000000;

    std::uint32_t Intern(std::u16string text);
    std::uint32_t& CellAt(int row, int col);

    std::string sheetName_;
    int rows_;
    int cols_;
    // Row by row: kNoCell, an index into strings_, or kNumber with an index into numbers_.
    std::vector<std::uint32_t> cells_;
    std::vector<double> numbers_;
    std::vector<std::u16string> strings_;
    std::unordered_map<std::u16string, std::uint32_t> index_;
};

}  // namespace korvane
