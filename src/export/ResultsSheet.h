#pragma once

#include <memory>
#include <string>
#include <vector>

#include "results/Standings.h"

namespace korvane {

class LapTable;

// The results sheet to print or save as PDF, as plain text in its order: the title, the standings with
// names, then the lap table. The drawing (pages, widths, the header on each page) is the view's.
struct ResultsSheet {
    struct Table {
        std::string caption;
        std::vector<std::string> header;
        std::vector<std::vector<std::string>> rows;
        // The columns, from the left, that every slice of a table too wide for the page repeats.
        int keyColumns = 1;
        // A line under the table (what a mark in it means); empty for none.
        std::string note;
    };
    std::string title;
    std::vector<std::string> subtitle;
    Table standings;
    Table laps;
};

// What the sheet's title tells besides the results.
struct ResultsSheetInfo {
    std::string eventName;  // may be empty
    // The local date and time of the ride's Start as the journal writes it ("2026-12-22 14:03:05"), or
    // empty when not known.
    std::string started;
    int rideMinutes = 0;
};

// `standings` with names (NameCompetitors); `lapTable` the form's lap table.
ResultsSheet MakeResultsSheet(const Standings& standings, const LapTable& lapTable,
                              const ResultsSheetInfo& info);

// What a sheet is made from, copied from the ride, so that it can be made away from the loop while the
// ride goes on.
struct ResultsSheetSource {
    Standings standings;
    std::shared_ptr<const LapTable> lapTable;
    ResultsSheetInfo info;

    ResultsSheet Make() const { return MakeResultsSheet(standings, *lapTable, info); }
};

}  // namespace korvane
