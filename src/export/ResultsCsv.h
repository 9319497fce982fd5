#pragma once

#include <string>

#include "results/Standings.h"

namespace korvane {

class LapTable;

// The results for spreadsheet programs and websites: UTF-8 with its byte-order mark, RFC 4180 quoting,
// comma separated, CR LF line ends.

// The standings table as the statistics page shows it, a header row first; with `names` the name
// column after the number; the exact columns last (a cell timed by time texts ends in the mark). The
// gap goes without its plus, and a cell that begins like a formula behind an apostrophe (SpreadsheetText).
std::string StandingsCsv(const Standings& standings, bool names);
// The lap table's cells as they stand (SpreadsheetText): its header row, then every row that has a
// number or a pass.
std::string LapTableCsv(const LapTable& lapTable);

}  // namespace korvane
