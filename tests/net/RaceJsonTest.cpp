#include <gtest/gtest.h>

#include <string>

#include "net/RaceJson.h"
#include "net/RacePage.h"
#include "results/Standings.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

struct TextRow {
    const char* name;
    std::string text;
    std::string json;
};

void PrintTo(const TextRow& row, std::ostream* os) {
    *os << row.name;
}

class JsonStrings : public ::testing::TestWithParam<TextRow> {};

// Whatever bytes a cell holds, the answer is one valid JSON string of valid UTF-8.
TEST_P(JsonStrings, AreQuotedEscapedAndValid) {
    const std::string json = JsonString(GetParam().text);
    EXPECT_EQ(json, GetParam().json);
    EXPECT_TRUE(IsValidUtf8(json));
}

INSTANTIATE_TEST_SUITE_P(
    Net, JsonStrings,
    ::testing::Values(
        TextRow{"Plain", "12", "\"12\""}, TextRow{"Empty", "", "\"\""},
        TextRow{"Cyrillic", "Участник №", "\"Участник №\""},
        TextRow{"FourByteCharacter", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        TextRow{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        TextRow{"ControlCharacters", std::string("a\nb\t\x01\x7F\0", 7),
                "\"a\\u000ab\\u0009\\u0001\\u007f\\u0000\""},
        TextRow{"ScriptEnd", "</script>", "\"</script>\""},
        TextRow{"LoneContinuationByte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
        TextRow{"ByteFF", "\xFF", "\"\xEF\xBF\xBD\""},
        TextRow{"TruncatedAtTheEnd", "\xD0", "\"\xEF\xBF\xBD\""},
        TextRow{"TruncatedBeforeAscii", "\xE2\x82z", "\"\xEF\xBF\xBD\xEF\xBF\xBDz\""},
        TextRow{"OverlongSlash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        TextRow{"OverlongThreeBytes", "\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        TextRow{"Surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        TextRow{"BeyondU10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, TellsValidFromInvalid) {
    EXPECT_TRUE(IsValidUtf8("Ж5 /api/race"));
    EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC1\xBF"));
    EXPECT_FALSE(IsValidUtf8("\xD0"));
}

// Two riders, one a lap ahead: the standings, the best lap and the lap table as the window has them.
RaceSnapshot TwoRiders() {
    ui::StringGrid table("lapTable", 3, 3);
    table.SetCell(0, 0, "Участник №");
    table.SetCell(1, 0, "Круг 1");
    table.SetCell(2, 0, "Круг 2");
    table.SetCell(0, 1, "12");
    table.SetCell(1, 1, "00:01:00:00");
    table.SetCell(2, 1, "00:01:58:50");
    table.SetCell(0, 2, "Ж5");
    table.SetCell(1, 2, "00:01:03:25");
    RaceSnapshot s;
    s.version = 7;
    s.resultsVersion = 3;
    s.clock = {"00:02:05", "00:57:54", true, 60};
    RaceSnapshot::Results results{ComputeStandings(table), {}};
    // A name from the start list, and laps without sound of their own (the exact times carry the mark).
    results.standings.competitors[0].name = "Ёлкин \"Ёж\" Пётр";
    for (int row = 0; row < table.RowCount(); ++row) {
        results.lapTable.emplace_back();
        for (int col = 0; col < table.ColCount(); ++col)
            results.lapTable.back().push_back(table.Cell(col, row));
    }
    s.results = std::make_shared<const RaceSnapshot::Results>(std::move(results));
    return s;
}

TEST(RaceJson, GivesTheClockTheStandingsTheBestLapAndTheLapTable) {
    EXPECT_EQ(
        RaceJson(TwoRiders()),
        "{\"version\":7,"
        "\"clock\":{\"elapsed\":\"00:02:05\",\"remaining\":\"00:57:54\",\"running\":true,\"rideMinutes\":60},"
        "\"standings\":["
        "{\"place\":1,\"number\":\"12\",\"name\":\"Ёлкин \\\"Ёж\\\" "
        "Пётр\",\"laps\":2,\"last\":\"00:00:58:50\","
        "\"best\":\"00:00:58:50\",\"gap\":\"\",\"lapsBehind\":0,\"timeBehind\":\"00:00:00:00\","
        "\"bestExact\":\"0:58.500*\",\"averageExact\":\"0:59.250*\"},"
        "{\"place\":2,\"number\":\"Ж5\",\"name\":\"\",\"laps\":1,\"last\":\"00:01:03:25\","
        "\"best\":\"00:01:03:25\",\"gap\":\"+1 круг\",\"lapsBehind\":1,\"timeBehind\":null,"
        "\"bestExact\":\"1:03.250*\",\"averageExact\":\"1:03.250*\"}],"
        "\"bestLap\":{\"number\":\"12\",\"name\":\"Ёлкин \\\"Ёж\\\" "
        "Пётр\",\"lap\":2,\"time\":\"00:00:58:50\"},"
        "\"lapTable\":{\"header\":[\"Участник №\",\"Круг 1\",\"Круг 2\"],"
        "\"rows\":[[\"12\",\"00:01:00:00\",\"00:01:58:50\"],[\"Ж5\",\"00:01:03:25\",\"\"]]}}");
}

TEST(RaceJson, ANewRaceHasNoStandingsAndNoBestLap) {
    RaceSnapshot s;
    EXPECT_EQ(
        RaceJson(s),
        "{\"version\":0,\"clock\":{\"elapsed\":\"00:00:00\",\"remaining\":\"00:00:00\",\"running\":false,"
        "\"rideMinutes\":0},\"standings\":[],\"bestLap\":null,\"lapTable\":{\"header\":[],\"rows\":[]}}");
    EXPECT_EQ(
        ClockJson(TwoRiders()),
        "{\"version\":7,\"clock\":{\"elapsed\":\"00:02:05\",\"remaining\":\"00:57:54\",\"running\":true,"
        "\"rideMinutes\":60}}");
}

TEST(RaceJson, AnEventStreamMessageEndsWithABlankLine) {
    EXPECT_EQ(SseMessage("race", 12, "{\"a\":1}"), "event: race\nid: 12\ndata: {\"a\":1}\n\n");
    // A JSON text holds no raw line break: a message's data is always one line.
    EXPECT_EQ(RaceJson(TwoRiders()).find('\n'), std::string::npos);
}

struct DurationRow {
    const char* name;
    std::string window;
    std::string page;
};

void PrintTo(const DurationRow& row, std::ostream* os) {
    *os << row.name;
}

class Durations : public ::testing::TestWithParam<DurationRow> {};

// A lap reads as a duration, never as the clock above it: 28.21 s is 0:28.21, not 00:28:21.
TEST_P(Durations, ReadAsMinutesSecondsAndHundredths) {
    EXPECT_EQ(DurationText(GetParam().window), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Net, Durations,
                         ::testing::Values(DurationRow{"Seconds", "00:00:28:21", "0:28.21"},
                                           DurationRow{"Minutes", "00:01:05:32", "1:05.32"},
                                           DurationRow{"TensOfMinutes", "00:59:59:99", "59:59.99"},
                                           DurationRow{"Hours", "01:02:03:45", "1:02:03.45"},
                                           DurationRow{"ManyHours", "27:00:00:00", "27:00:00.00"},
                                           DurationRow{"Gap", "+00:00:03:25", "+0:03.25"},
                                           DurationRow{"GapInLaps", "+1 круг", "+1 круг"},
                                           DurationRow{"Empty", "", ""},
                                           DurationRow{"ClockOfThreeParts", "00:28:21", "00:28:21"},
                                           DurationRow{"NotDigits", "00:0a:28:21", "00:0a:28:21"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RacePage, TellsWhetherTheRideRunsFromTheClock) {
    EXPECT_EQ(RaceStateText({"00:00:00", "01:00:00", false, 60}), "Заезд не начат");
    EXPECT_EQ(RaceStateText({"00:00:00", "01:00:00", true, 60}), "Заезд идёт");
    EXPECT_EQ(RaceStateText({"00:12:00", "00:48:00", false, 60}), "Заезд остановлен");
}

// Without its script the page shows the race as it stands: the server writes the standings in, the
// names as text that cannot open a tag.
TEST(RacePage, WritesTheRaceIntoThePage) {
    const std::string page = RacePageHtml(
        "<p>{{state}} {{elapsed}}/{{remaining}}</p><b>{{best}}</b><tbody>{{standings}}</tbody>{{none-hidden}}"
        "<thead>{{laps-head}}</thead><tbody>{{laps-body}}</tbody>{{kept}}<i class=\"{{body-class}}\">{{",
        TwoRiders());
    EXPECT_EQ(
        page,
        "<p>Заезд идёт 00:02:05/00:57:54</p><b>0:58.50 — № 12 Ёлкин &quot;Ёж&quot; Пётр, круг 2</b><tbody>"
        "<tr data-number=\"12\"><td class=\"place\">1</td><td class=\"number\">12</td>"
        "<td class=\"name\">Ёлкин &quot;Ёж&quot; Пётр</td><td class=\"laps\">2</td>"
        "<td class=\"last\">0:58.50</td><td class=\"gap\"></td><td class=\"bestlap\">0:58.50</td>"
        "<td class=\"exact\">0:58.500*</td><td class=\"exact\">0:59.250*</td></tr>"
        "<tr data-number=\"Ж5\"><td class=\"place\">2</td><td class=\"number\">Ж5</td>"
        "<td class=\"name\"></td><td class=\"laps\">1</td><td class=\"last\">1:03.25</td>"
        "<td class=\"gap\">+1 круг</td><td class=\"bestlap\">1:03.25</td>"
        "<td class=\"exact\">1:03.250*</td><td class=\"exact\">1:03.250*</td></tr></tbody> hidden"
        "<thead><tr><th scope=\"col\">Участник №</th><th scope=\"col\">Круг 1</th>"
        "<th scope=\"col\">Круг 2</th></tr></thead><tbody>"
        "<tr><td class=\"number\">12</td><td>1:00.00</td><td>1:58.50</td></tr>"
        "<tr><td class=\"number\">Ж5</td><td>1:03.25</td><td></td></tr></tbody>{{kept}}"
        "<i class=\"named\">{{");
    EXPECT_EQ(HtmlEscaped("<script>&\"'"), "&lt;script&gt;&amp;&quot;&#39;");
    const std::string empty =
        RacePageHtml("{{state}}|{{best}}|{{standings}}|{{none-hidden}}|{{body-class}}", RaceSnapshot{});
    EXPECT_EQ(empty, "Заезд не начат|—|||");
}

}  // namespace
}  // namespace korvane
