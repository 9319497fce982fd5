#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Comma-separated values as RFC 4180 writes them, and a reader for the files people make by hand and
// by spreadsheet programs (any of three separators, any line end, quotes where the writer saw fit).

// One record of a file: its fields, and the line it starts on (from 1), for messages.
struct CsvRecord {
    std::vector<std::string> fields;
    int line = 0;
};

struct CsvParse {
    std::vector<CsvRecord> records;
    // Empty when the whole text was read; else what is wrong, in Russian, naming the line.
    std::string error;
};

// Splits `text` into records. A field in double quotes may hold the separator, line breaks and doubled
// quotes; a quote inside an unquoted field, and text after a closing quote, are taken as they are.
// Line ends are LF, CR LF or CR; a last line without one counts. An empty line is a record of one empty
// field. A quoted field still open at the end of the text is an error. At most `maxRecords` records
// and `maxField` bytes in a field are read: past them the result is an error, so a hostile file cannot
// take unbounded memory.
CsvParse ParseCsv(std::string_view text, char separator, std::size_t maxRecords = 100000,
                  std::size_t maxField = 4096);

// A field as RFC 4180 writes it: in quotes, with its quotes doubled, when it holds a comma, a quote, a
// line break or begins or ends with a space; else as it is.
std::string CsvField(std::string_view text);
// A cell's text as a spreadsheet must show it: one that begins with "=", "+", "-", "@", a TAB or a CR
// would be taken for a formula (a start list filled in on a web form can carry "=HYPERLINK(...)"), so
// it is put behind an apostrophe, which makes it plain text, as is one that begins with apostrophes
// before such a sign; any other text as it is.
std::string SpreadsheetText(std::string_view text);
// The text SpreadsheetText was given back: the apostrophe before such a beginning is taken away.
std::string_view FromSpreadsheetText(std::string_view text);
// The fields joined by commas and ended by CR LF.
std::string CsvLine(const std::vector<std::string>& fields);
// The byte-order mark that tells spreadsheet programs a CSV file is UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace korvane
