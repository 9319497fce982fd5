#include "results/Columns.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/Csv.h"
#include "export/ResultsCsv.h"
#include "export/ResultsSheet.h"
#include "net/RaceJson.h"
#include "net/RacePage.h"
#include "results/Standings.h"
#include "results/LapTable.h"

namespace korvane {
namespace {

// Three riders: the leader, one a lap behind, one on the leader's lap count a time behind, and a number
// with no lap; names on two of them; no sound, so the exact times carry the mark.
struct RaceTable {
    LapTable grid{3, 5};

    RaceTable() {
        const std::vector<std::vector<std::string>> rows = {{"Участник №", "Круг 1", "Круг 2"},
                                                            {"12", "00:01:00:00", "00:01:58:50"},
                                                            {"Ж5", "00:01:03:25", ""},
                                                            {"7", "00:01:01:00", "00:02:02:75"},
                                                            {"30", "", ""}};
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col) grid.SetCell(col, row, rows[row][col]);
    }
};

Standings NamedRace() {
    Standings s = ComputeStandings(RaceTable().grid);
    s.competitors[0].name = "Ёлкин Пётр";
    s.competitors[2].name = "Анна, Ли";
    return s;
}

// A table as a reader writes it, its header first.
using Table = std::vector<std::vector<std::string>>;

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 1;
    }
}

Table TsvTable(const std::string& tsv) {
    Table table;
    for (const std::string& line : Split(tsv, '\n'))
        if (!line.empty() && !line.starts_with(kExactLapMark)) table.push_back(Split(line, '\t'));
    return table;
}

// The cells as the spreadsheet shows them, the gap given its plus back.
Table CsvTable(const std::string& csv) {
    const CsvParse parsed = ParseCsv(std::string_view(csv).substr(kUtf8Bom.size()), ',');
    EXPECT_EQ(parsed.error, "");
    Table table;
    for (const CsvRecord& record : parsed.records) {
        std::vector<std::string> cells;
        for (const std::string& field : record.fields) cells.emplace_back(FromSpreadsheetText(field));
        table.push_back(std::move(cells));
    }
    return table;
}

Table SheetTable(const ResultsSheet::Table& sheet) {
    Table table{sheet.header};
    table.insert(table.end(), sheet.rows.begin(), sheet.rows.end());
    return table;
}

struct TableReader {
    const char* name;
    bool named;
    bool exact;
    std::function<Table(const Standings&)> read;
    bool gapWithoutPlus = false;
};

void PrintTo(const TableReader& reader, std::ostream* os) {
    *os << reader.name;
}

class TableReaders : public ::testing::TestWithParam<TableReader> {};

// Each table of the standings shows every column of the list whose group it shows, in the list's order,
// with the column's cells: a reader that kept columns of its own would leave out one added to the list.
TEST_P(TableReaders, ShowEveryColumnOfTheirGroupsInTheListsOrder) {
    const TableReader& reader = GetParam();
    std::vector<const StandingsColumn*> columns;
    for (const StandingsColumn& column : AllStandingsColumns()) {
        const bool shown = column.group == ColumnGroup::kAlways ||
                           (column.group == ColumnGroup::kNamed && reader.named) ||
                           (column.group == ColumnGroup::kExact && reader.exact);
        if (shown) columns.push_back(&column);
    }
    const Standings s = NamedRace();
    const Table table = reader.read(s);
    ASSERT_EQ(table.size(), s.competitors.size() + 1);
    std::vector<std::string> titles;
    for (const StandingsColumn* column : columns) titles.emplace_back(column->title);
    EXPECT_EQ(table[0], titles);
    for (std::size_t r = 0; r < s.competitors.size(); ++r) {
        std::vector<std::string> cells;
        for (const StandingsColumn* column : columns) {
            std::string cell = column->cell(s.competitors[r]);
            if (reader.gapWithoutPlus && column->kind == CellKind::kGap && cell.starts_with('+'))
                cell.erase(0, 1);
            cells.push_back(cell);
        }
        EXPECT_EQ(table[r + 1], cells) << "row " << r + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, TableReaders,
    ::testing::Values(
        TableReader{"Tsv", false, false, [](const Standings& s) { return TsvTable(FormatStandingsTsv(s)); }},
        TableReader{"TsvExact", false, true,
                    [](const Standings& s) { return TsvTable(FormatStandingsTsv(s, true)); }},
        TableReader{"TsvNamed", true, false,
                    [](const Standings& s) { return TsvTable(FormatNamedStandingsTsv(s)); }},
        TableReader{"TsvNamedExact", true, true,
                    [](const Standings& s) { return TsvTable(FormatNamedStandingsTsv(s, true)); }},
        TableReader{"Csv", false, true, [](const Standings& s) { return CsvTable(StandingsCsv(s, false)); },
                    true},
        TableReader{"CsvNamed", true, true,
                    [](const Standings& s) { return CsvTable(StandingsCsv(s, true)); }, true},
        TableReader{"Sheet", true, true,
                    [](const Standings& s) {
                        return SheetTable(
                            MakeResultsSheet(s, RaceTable().grid, ResultsSheetInfo{}).standings);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

RaceSnapshot Snapshot() {
    RaceSnapshot snapshot;
    snapshot.results = std::make_shared<const RaceSnapshot::Results>(RaceSnapshot::Results{NamedRace(), {}});
    return snapshot;
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The live page and its JSON show every column of the list that is not kept off the page, those of a
// phone's first screen first, each otherwise in the list's order; the JSON gives each rider's cell by
// the column's key.
TEST(LiveReaders, ShowEveryColumnOfThePageFirstScreenFirst) {
    std::vector<const StandingsColumn*> columns;
    for (const LivePlace place : {LivePlace::kFirstScreen, LivePlace::kFurther})
        for (const StandingsColumn& column : AllStandingsColumns())
            if (column.live == place) columns.push_back(&column);
    std::vector<std::string> keys, titles, headings, classes;
    for (const StandingsColumn* column : columns) {
        keys.emplace_back(column->key);
        titles.emplace_back(column->title);
        headings.push_back(HtmlEscaped(column->Heading()));
        classes.emplace_back(column->pageClass);
    }
    const RaceSnapshot snapshot = Snapshot();
    const std::size_t riders = snapshot.results->standings.competitors.size();

    const std::string json = RaceJson(snapshot);
    const std::size_t named = json.find("\"standingsColumns\":[");
    ASSERT_NE(named, std::string::npos);
    const std::string list = json.substr(named, json.find(']', named) - named);
    EXPECT_EQ(Matches(list, R"re(\{"key":"([A-Za-z]+)")re"), keys);
    EXPECT_EQ(Matches(list, R"re("title":"([^"]*)")re"), titles);
    const std::string standings = json.substr(json.find("\"standings\":["));
    for (const std::string& key : keys) {
        EXPECT_EQ(
            Matches(standings.substr(0, standings.find("\"bestLap\":")), "[{,](\"" + key + "\"):").size(),
            riders)
            << key;
    }

    const std::string page =
        RacePageHtml("<thead>{{standings-head}}</thead><tbody>{{standings}}</tbody>", snapshot);
    EXPECT_EQ(Matches(page, R"(<th scope="col"[^>]*>(?:<abbr title="[^"]*">)?([^<]*))"), headings);
    const std::string body = page.substr(page.find("<tbody>"));
    const std::vector<std::string> cells = Matches(body, R"re(<td(?: class="([a-z]*)")?>)re");
    ASSERT_EQ(cells.size(), riders * columns.size());
    for (std::size_t r = 0; r < riders; ++r)
        EXPECT_EQ(
            std::vector<std::string>(cells.begin() + static_cast<std::ptrdiff_t>(r * columns.size()),
                                     cells.begin() + static_cast<std::ptrdiff_t>((r + 1) * columns.size())),
            classes)
            << "row " << r + 1;
}

// A key names a field of the JSON, so no two columns share one; a class is a plain word the page's
// style and the page's readers can name (the exact columns share theirs).
TEST(ColumnList, KeysAreUniqueAndAscii) {
    std::set<std::string> keys;
    for (const StandingsColumn& column : AllStandingsColumns()) {
        EXPECT_TRUE(keys.insert(column.key).second) << column.key;
        EXPECT_TRUE(std::regex_match(column.key, std::regex("[a-z][A-Za-z]*"))) << column.key;
        EXPECT_TRUE(std::regex_match(column.pageClass, std::regex("[a-z]*"))) << column.key;
    }
}

}  // namespace
}  // namespace korvane
