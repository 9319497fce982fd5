#include "export/Csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/ResultsCsv.h"
#include "results/LapTable.h"
#include "results/Standings.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

struct FieldCase {
    const char* name;
    std::string text;
    std::string written;
};

class CsvFieldText : public ::testing::TestWithParam<FieldCase> {};

// A reader that trims the spaces around an unquoted field (spreadsheet imports offer it, Python's
// skipinitialspace does it) must still get a number or a name with a space at either end: such a field
// is quoted. A space inside a field changes nothing.
TEST_P(CsvFieldText, IsQuotedWhereAReaderCouldMisreadIt) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(CsvField(c.text), c.written);
    // Whatever the quoting, the field reads back as it was.
    const CsvParse read = ParseCsv(CsvLine({c.text, "x"}), ',');
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].fields, (std::vector<std::string>{c.text, "x"}));
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvFieldText,
    ::testing::Values(FieldCase{"Plain", "12", "12"}, FieldCase{"Empty", "", ""},
                      FieldCase{"SpaceInside", "Ёлкин Пётр", "Ёлкин Пётр"},
                      FieldCase{"LeadingSpace", " 8", "\" 8\""}, FieldCase{"TrailingSpace", "8 ", "\"8 \""},
                      FieldCase{"SpacesAtBothEnds", " 8 ", "\" 8 \""}, FieldCase{"OnlyASpace", " ", "\" \""},
                      FieldCase{"Comma", "1,5", "\"1,5\""}, FieldCase{"Quote", "a\"b", "\"a\"\"b\""},
                      FieldCase{"LineFeed", "x\ny", "\"x\ny\""},
                      FieldCase{"CarriageReturn", "x\ry", "\"x\ry\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The lap table's file: its header row, then only the rows with a number or a pass. A row of empty
// cells (a free row, or one whose only text stands beyond the columns shown) writes no record, which a
// reader would take for a competitor of empty cells.
TEST(LapTableCsv, WritesNoRecordForARowWithNoCell) {
    LapTable grid{3, 8};
    grid.SetCell(0, 0, "Участник №");
    grid.SetCell(1, 0, "Круг 1");
    grid.SetCell(2, 0, "Круг 2");
    grid.SetCell(0, 1, "12");
    grid.SetCell(1, 1, "00:01:05:32");
    // Row 2 is free.
    grid.SetCell(2, 3, "00:02:11:03");  // a pass whose number was cleared
    grid.SetCell(3, 4, "00:03:00:00");  // beyond the columns shown
    grid.SetCell(0, 5, " 7");
    // Rows 6 and 7 are free.
    EXPECT_EQ(LapTableCsv(grid), std::string(kUtf8Bom) +
                                     "Участник №,Круг 1,Круг 2\r\n"
                                     "12,00:01:05:32,\r\n"
                                     ",,00:02:11:03\r\n"
                                     "\" 7\",,\r\n");
}

// A competitor typed with spaces around the number keeps them in the standings' file as well.
TEST(StandingsCsv, KeepsTheSpacesAroundANumberQuoted) {
    LapTable grid{2, 3};
    grid.SetCell(0, 1, "9 ");
    grid.SetCell(1, 1, "00:01:00:00");
    grid.SetCell(0, 2, " 8");
    const std::string csv = StandingsCsv(ComputeStandings(grid), false);
    EXPECT_NE(csv.find("\r\n1,\"9 \",1,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n,\" 8\",0,"), std::string::npos) << csv;
}

}  // namespace
}  // namespace korvane
