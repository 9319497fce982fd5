#include "results/Standings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/StringGrid.h"

namespace korvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A lap table as the builder leaves it: the header, then a row per competitor (number, then pass
// times). The counts are those of the rows unless a case narrows them.
struct LapTable {
    explicit LapTable(const Rows& rows, int colCount = 0, int rowCount = 0) {
        int widest = 1;
        for (const auto& row : rows) widest = std::max(widest, static_cast<int>(row.size()));
        grid.SetCell(0, 0, "Участник №");
        for (int col = 1; col < widest; ++col) grid.SetCell(col, 0, "Круг " + std::to_string(col));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t col = 0; col < rows[r].size(); ++col) {
                grid.SetCell(static_cast<int>(col), static_cast<int>(r) + 1, rows[r][col]);
            }
        }
        grid.SetColCount(colCount > 0 ? colCount : widest);
        grid.SetRowCount(rowCount > 0 ? rowCount : static_cast<int>(rows.size()) + 1);
    }
    ui::StringGrid grid{"lapTable", 1, 2};
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string BestOf(const Standings& s) {
    if (!s.best) return "";
    return s.competitors[s.best->competitor].number + " lap " + std::to_string(s.best->lap) + " " +
           FormatPassTime(s.best->duration);
}

struct StandingsCase {
    const char* name;
    Rows rows;
    // One TAB-separated line per competitor: place, number, laps, last, best, average, gap.
    std::vector<std::string> expected;
    std::string best;  // "<number> lap <lap> <duration>", or "" when no lap has a duration
    int colCount = 0;
    int rowCount = 0;
};

class StandingsOfLapTable : public ::testing::TestWithParam<StandingsCase> {};

TEST_P(StandingsOfLapTable, RanksAndTimesEveryCompetitor) {
    const StandingsCase& c = GetParam();
    const LapTable table(c.rows, c.colCount, c.rowCount);
    const Standings s = ComputeStandings(table.grid);

    std::vector<std::string> lines = Lines(FormatStandingsTsv(s));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "Место\tУчастник №\tКругов\tПоследний круг\tЛучший круг\tСредний круг\tОтставание");
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.expected);
    EXPECT_EQ(BestOf(s), c.best);
}

INSTANTIATE_TEST_SUITE_P(
    Standings, StandingsOfLapTable,
    ::testing::Values(
        StandingsCase{
            "WorkedExample",
            {{"12", "00:01:05:32", "00:02:11:03", "00:03:15:90"}, {"7", "00:01:09:84", "00:02:20:47", ""}},
            {"1\t12\t3\t00:01:04:87\t00:01:04:87\t00:01:05:30\t",
             // 140.47 s over two laps is 70.235 s: the half hundredth goes up.
             "2\t7\t2\t00:01:10:63\t00:01:09:84\t00:01:10:24\t+1 круг"},
            "12 lap 3 00:01:04:87"},
        StandingsCase{"EqualLapsEarlierLastPassLeads",
                      {{"5", "00:01:00:00", "00:02:10:00"}, {"3", "00:01:02:00", "00:02:06:75"}},
                      {"1\t3\t2\t00:01:04:75\t00:01:02:00\t00:01:03:38\t",
                       "2\t5\t2\t00:01:10:00\t00:01:00:00\t00:01:05:00\t+00:00:03:25"},
                      "5 lap 1 00:01:00:00"},
        StandingsCase{"DeadHeatKeepsTableOrder",
                      {{"8", "00:00:50:00"}, {"4", "00:00:50:00"}},
                      {"1\t8\t1\t00:00:50:00\t00:00:50:00\t00:00:50:00\t",
                       "2\t4\t1\t00:00:50:00\t00:00:50:00\t00:00:50:00\t+00:00:00:00"},
                      "8 lap 1 00:00:50:00"},
        StandingsCase{"EqualBestLapBelongsToWhoeverRanItFirst",
                      {{"1", "00:01:10:00", "00:02:10:00"}, {"2", "00:01:00:00"}},
                      {"1\t1\t2\t00:01:00:00\t00:01:00:00\t00:01:05:00\t",
                       "2\t2\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t+1 круг"},
                      "2 lap 1 00:01:00:00"},
        StandingsCase{"SingleCompetitorWithOneLap",
                      {{"9", "00:00:45:10"}},
                      {"1\t9\t1\t00:00:45:10\t00:00:45:10\t00:00:45:10\t"},
                      "9 lap 1 00:00:45:10"},
        StandingsCase{
            "PluralOfLapsBehind",
            {{"1", "00:01:00:00", "00:02:00:00", "00:03:00:00", "00:04:00:00", "00:05:00:00", "00:06:00:00"},
             {"2", "00:01:10:00"},
             {"3", "00:01:20:00", "00:02:40:00", "00:04:00:00", "00:05:20:00"},
             {"4", "00:01:05:00", "00:02:10:00", "00:03:15:00", "00:04:20:00", "00:05:25:00"}},
            {"1\t1\t6\t00:01:00:00\t00:01:00:00\t00:01:00:00\t",
             "2\t4\t5\t00:01:05:00\t00:01:05:00\t00:01:05:00\t+1 круг",
             "3\t3\t4\t00:01:20:00\t00:01:20:00\t00:01:20:00\t+2 круга",
             "4\t2\t1\t00:01:10:00\t00:01:10:00\t00:01:10:00\t+5 кругов"},
            "1 lap 1 00:01:00:00"},
        StandingsCase{"EmptyCellsAndGarbageAreNoPasses",
                      {{"4", "00:01:00:00", "abc", "00:02:30:00", ""},
                       {"", "00:00:10:00", "00:00:20:00"},
                       {"8", "00:1:00:00", " 00:01:00:00", "00:01:00:0", "00:01:00:00:00"},
                       {"6", "", "00:01:20:00", "00:02:20:00:"}},
                      {"1\t4\t2\t00:01:30:00\t00:01:00:00\t00:01:15:00\t",
                       "2\t6\t1\t00:01:20:00\t00:01:20:00\t00:01:20:00\t+1 круг", "\t8\t0\t\t\t\t"},
                      "4 lap 1 00:01:00:00"},
        StandingsCase{"RefreshWithTypedAheadEmptyLaps",
                      {{"12", "00:01:05:32", "00:02:11:03", "00:03:15:90", "", ""},
                       {"7", "00:01:09:84", "00:02:20:47", ""},
                       {"9", ""}},
                      {"1\t12\t3\t00:01:04:87\t00:01:04:87\t00:01:05:30\t",
                       "2\t7\t2\t00:01:10:63\t00:01:09:84\t00:01:10:24\t+1 круг", "\t9\t0\t\t\t\t"},
                      "12 lap 3 00:01:04:87"},
        StandingsCase{"HoursPastNinetyNine",
                      {{"1", "99:00:00:00", "100:30:00:25"},
                       {"2", "100:00:00:00"},
                       {"3", "99:30:00:00", "101:00:00:00"}},
                      {"1\t1\t2\t01:30:00:25\t01:30:00:25\t50:15:00:13\t",
                       "2\t3\t2\t01:30:00:00\t01:30:00:00\t50:30:00:00\t+00:29:59:75",
                       "3\t2\t1\t100:00:00:00\t100:00:00:00\t100:00:00:00\t+1 круг"},
                      "3 lap 2 01:30:00:00"},
        StandingsCase{"PassNotLaterThanThePreviousHasNoDuration",
                      {{"4", "00:02:00:00", "00:01:00:00", "00:03:30:00", "00:03:30:00"}},
                      // Lap 3 is measured from the pass before it, even though that one ran backwards.
                      {"1\t4\t4\t\t00:02:00:00\t00:02:15:00\t"},
                      "4 lap 1 00:02:00:00"},
        StandingsCase{
            "PassAtTheStartGivesALapButNoDuration", {{"3", "00:00:00:00"}}, {"1\t3\t1\t\t\t\t"}, ""},
        StandingsCase{"ClearedTableHasNoCompetitor", {{""}}, {}, ""},
        StandingsCase{"NumbersCompareExactly",
                      {{"7", "00:01:00:00"}, {"7 ", "00:00:59:00"}},
                      {"1\t7 \t1\t00:00:59:00\t00:00:59:00\t00:00:59:00\t",
                       "2\t7\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t+00:00:01:00"},
                      "7  lap 1 00:00:59:00"},
        StandingsCase{
            "CellsBeyondTheCountsAreHidden",
            {{"5", "00:01:00:00", "00:01:30:00"}, {"6", "00:00:40:00", "00:01:20:00"}, {"7", "00:00:10:00"}},
            {"1\t6\t1\t00:00:40:00\t00:00:40:00\t00:00:40:00\t",
             "2\t5\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t+00:00:20:00"},
            "6 lap 1 00:00:40:00",
            2,
            3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Standings, TabsAndLineBreaksInANumberDoNotSplitItsLine) {
    // A lone CR ends a line for many readers of the file, so it must not stay either.
    const LapTable table(Rows{{"1\t2\n3\r4", "00:01:00:00"}});
    const std::string text = FormatStandingsTsv(ComputeStandings(table.grid));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "1\t1 2 3 4\t1\t00:01:00:00\t00:01:00:00\t00:01:00:00\t");
}

TEST(Standings, HugeTimesTypedOutOfOrderStayInRange) {
    std::vector<std::string> row{"1"};
    for (int k = 0; k < 30; ++k) {
        row.push_back("999999999999:59:59:99");
        row.push_back("00:00:00:01");
    }
    const LapTable table(Rows{row});
    const Standings s = ComputeStandings(table.grid);
    const std::vector<std::string> lines = Lines(FormatStandingsTsv(s));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "1\t1\t60\t\t999999999999:59:59:98\t999999999999:59:59:98\t");
    EXPECT_EQ(BestOf(s), "1 lap 3 999999999999:59:59:98");
}

TEST(Standings, ChartDataKeepsEveryPassWithItsColumn) {
    const LapTable table(Rows{{"4", "00:01:00:00", "x", "00:02:30:00", "00:02:00:00"}});
    const Standings s = ComputeStandings(table.grid);
    ASSERT_EQ(s.competitors.size(), 1u);
    const auto& laps = s.competitors[0].laps;
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_EQ(laps[0].lap, 1);
    EXPECT_EQ(laps[0].duration, 6000);
    EXPECT_EQ(laps[1].lap, 3);
    EXPECT_EQ(laps[1].duration, 9000);
    EXPECT_EQ(laps[2].lap, 4);
    EXPECT_EQ(laps[2].duration, std::nullopt);
}

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<Hundredths> value;
};

class PassTimeText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PassTimeText, IsReadOnlyInThePassTimeForm) {
    EXPECT_EQ(ParsePassTime(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Standings, PassTimeText,
    ::testing::Values(ParseCase{"Zero", "00:00:00:00", 0}, ParseCase{"WorkedExample", "00:01:05:32", 6532},
                      ParseCase{"OneHour", "01:00:00:00", 360000},
                      ParseCase{"HundredHours", "100:00:00:00", 36000000},
                      ParseCase{"TwelveDigitHours", "999999999999:59:59:99", 359999999999999999},
                      ParseCase{"SecondsTheClockCarriesPastFiftyNine", "00:01:61:00", 12100},
                      ParseCase{"Empty", "", std::nullopt},
                      ParseCase{"OneDigitHour", "0:01:05:32", std::nullopt},
                      ParseCase{"OneDigitMinute", "00:1:05:32", std::nullopt},
                      ParseCase{"OneDigitHundredths", "00:01:05:3", std::nullopt},
                      ParseCase{"ThreeDigitHundredths", "00:01:05:321", std::nullopt},
                      ParseCase{"NoHundredths", "00:01:05", std::nullopt},
                      ParseCase{"FiveFields", "00:01:05:32:00", std::nullopt},
                      ParseCase{"TrailingColon", "00:01:05:32:", std::nullopt},
                      ParseCase{"LeadingBlank", " 00:01:05:32", std::nullopt},
                      ParseCase{"TrailingBlank", "00:01:05:32 ", std::nullopt},
                      ParseCase{"Sign", "+0:01:05:32", std::nullopt},
                      ParseCase{"NegativeClockNumber", "00:0-1:05:32", std::nullopt},
                      ParseCase{"DecimalPoint", "00:01:05.32", std::nullopt},
                      ParseCase{"Letters", "aa:bb:cc:dd", std::nullopt},
                      ParseCase{"ThirteenDigitHours", "1000000000000:00:00:00", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    Hundredths value;
    const char* text;
};

class PassTimeForm : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PassTimeForm, WritesClockNumbers) {
    EXPECT_EQ(FormatPassTime(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Standings, PassTimeForm,
                         ::testing::Values(FormatCase{"Zero", 0, "00:00:00:00"},
                                           FormatCase{"OneHundredth", 1, "00:00:00:01"},
                                           FormatCase{"WorkedExample", 6487, "00:01:04:87"},
                                           FormatCase{"LastHundredthOfAnHour", 359999, "00:59:59:99"},
                                           FormatCase{"NineHours", 9 * 360000, "09:00:00:00"},
                                           FormatCase{"TenHours", 10 * 360000, "10:00:00:00"},
                                           FormatCase{"HundredHours", 100 * 360000 + 25, "100:00:00:25"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PluralCase {
    const char* name;
    int count;
    const char* word;
};

class LapsPlural : public ::testing::TestWithParam<PluralCase> {};

TEST_P(LapsPlural, FollowsTheRussianNumber) {
    EXPECT_EQ(LapsWord(GetParam().count), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Standings, LapsPlural,
    ::testing::Values(PluralCase{"One", 1, "круг"}, PluralCase{"Two", 2, "круга"},
                      PluralCase{"Four", 4, "круга"}, PluralCase{"Five", 5, "кругов"},
                      PluralCase{"Ten", 10, "кругов"}, PluralCase{"Eleven", 11, "кругов"},
                      PluralCase{"Twelve", 12, "кругов"}, PluralCase{"Fourteen", 14, "кругов"},
                      PluralCase{"TwentyOne", 21, "круг"}, PluralCase{"TwentyTwo", 22, "круга"},
                      PluralCase{"TwentyFive", 25, "кругов"}, PluralCase{"HundredOne", 101, "круг"},
                      PluralCase{"HundredEleven", 111, "кругов"}, PluralCase{"HundredTwelve", 112, "кругов"},
                      PluralCase{"HundredTwentyThree", 123, "круга"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
