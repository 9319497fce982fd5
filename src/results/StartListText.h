#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ride/StartList.h"

namespace korvane {

// A start list read from a file's bytes. The encoding (UTF-8, with or without its mark, or
// Windows-1251), the separator (comma, semicolon or TAB) and a header row are told from the text.
// With a header its columns are found by their names; without one they are number, name, class/team.
// A text with none of the separators is a plain list, one rider a line: the number, a space, the name.
struct StartListImport {
    std::optional<StartList> list;  // nothing when the file is refused
    std::string error;              // why it is refused, in Russian
    // What was read but not taken as it stood: a number given twice (the later row wins), a row
    // without a number (left out).
    std::vector<std::string> notes;
};

// The longest number a pass-log cell can be given from a file, and the most riders a list holds.
inline constexpr std::size_t kMaxRiderNumber = 64;
inline constexpr std::size_t kMaxRiders = 10000;

// `emptyAllowed` takes a file without a rider as an empty list (the kept file of a list emptied by
// hand); an import refuses it.
StartListImport ParseStartList(std::string_view bytes, bool emptyAllowed = false);

// The list as UTF-8 CSV with its byte-order mark and a header row, a cell that begins like a formula
// behind an apostrophe (SpreadsheetText); ParseStartList reads it back as it was.
std::string StartListCsv(const StartList& list);

// The file beside options.ini that keeps the list from one run to the next.
inline constexpr const char* kStartListFile = "riders.csv";

// Reads a start-list file: the list, or the error of a file that cannot be read or is refused. A
// missing file is an empty list. Anything but a regular file is refused without blocking, as is a file
// longer than a start list can be.
StartListImport ReadStartListFile(const std::filesystem::path& path);
// Writes it whole or not at all (WriteFileAtomically); throws Error with a message in Russian.
void WriteStartListFile(const std::filesystem::path& path, const StartList& list);

}  // namespace korvane
