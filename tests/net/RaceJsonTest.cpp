/*
 * Checks the live results of a race as the JSON text and the HTML page that the server sends. The
 * text and time helpers run against tables of input and expected output, while the full JSON and
 * page are compared with literals built from one small fixed race. The last part drives whole
 * rides through the form, takes the snapshot it publishes, reads the JSON and the page back into
 * fields and compares them with the standings table and the window's labels. These write the same
 * time in different ways, so ValueOf brings each to milliseconds before the comparison. A changed
 * column or key order breaks the literals even when the values are still right.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/MainForm.h"
#include "net/RaceJson.h"
#include "net/RacePage.h"
#include "results/Columns.h"
#include "results/LapTable.h"
#include "results/Standings.h"
#include "ride/StartList.h"
#include "support/FormFixture.h"
#include "support/LiveFields.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

// One case for JsonString: the raw bytes and the exact JSON literal expected, quotes included. The
// name becomes the test's suffix, so it must be unique in its table and made of letters and
// digits. The text is a std::string rather than a char pointer so that it can hold a zero byte.
struct TextRow {
    const char* name;
    std::string text;
    std::string json;
};

// GoogleTest finds this by argument-dependent lookup and uses it in its messages, so a failing
// case shows its name rather than a dump of the struct's bytes.
void PrintTo(const TextRow& row, std::ostream* os) {
    *os << row.name;
}

class JsonStrings : public ::testing::TestWithParam<TextRow> {};

// Whatever bytes a cell holds, the answer is one valid JSON string of valid UTF-8.
TEST_P(JsonStrings, AreQuotedEscapedAndValid) {
    // The literal pins the exact escaping, and the separate UTF-8 check would also catch an
    // expected value that was itself mistyped into invalid bytes.
    const std::string json = JsonString(GetParam().text);
    EXPECT_EQ(json, GetParam().json);
    EXPECT_TRUE(IsValidUtf8(json));
}

// Each byte that cannot be part of a valid character becomes its own U+FFFD (EF BF BD), and
// reading resumes at the next byte: E2 82 followed by z gives two replacements and then z.
// Overlong forms, surrogates and values above U+10FFFF are replaced byte by byte in the same way.
// ControlCharacters passes the length 7 because a plain literal would end at its zero byte; DEL is
// escaped too, though JSON does not demand it.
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

// The cases sit on the edges of the encoding: F4 8F BF BF is U+10FFFF, the last code point, and F4
// 90 80 80 is the one after it. ED A0 80 is the first surrogate, C1 BF an overlong form of U+007F,
// and D0 a lead byte with nothing after it.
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
    // Cells are addressed column first, and row 0 is the header. The times are cumulative from the
    // start, not lap times: rider 12's second lap is 1:58.50 - 1:00.00 = 58.50 s. The last cell of
    // Ж5 is left unset, which gives the outputs an empty cell to show.
    LapTable table{3, 3};
    table.SetCell(0, 0, "Участник №");
    table.SetCell(1, 0, "Круг 1");
    table.SetCell(2, 0, "Круг 2");
    table.SetCell(0, 1, "12");
    table.SetCell(1, 1, "00:01:00:00");
    table.SetCell(2, 1, "00:01:58:50");
    table.SetCell(0, 2, "Ж5");
    table.SetCell(1, 2, "00:01:03:25");
    RaceSnapshot s;
    // The two versions differ on purpose of the check: the JSON tests expect 7, so writing the
    // results' version in its place would fail.
    s.version = 7;
    s.resultsVersion = 3;
    // In order: elapsed, remaining, running, ride minutes. The two times are ready-made texts that
    // the expected JSON repeats unchanged.
    s.clock = {"00:02:05", "00:57:54", true, 60};
    RaceSnapshot::Results results{ComputeStandings(table), {}};
    // A name from the start list, and laps without sound of their own (the exact times carry the mark).
    results.standings.competitors[0].name = "Ёлкин \"Ёж\" Пётр";
    // The header row is copied along with the riders' rows. The JSON then gives row 0 as "header"
    // and the rows after it as "rows", so leaving it out here would turn rider 12 into the header.
    for (int row = 0; row < table.RowCount(); ++row) {
        results.lapTable.emplace_back();
        for (int col = 0; col < table.ColCount(); ++col)
            results.lapTable.back().push_back(table.Cell(col, row));
    }
    // The snapshot holds its results through a pointer to const, so everything has to be filled in
    // before this move.
    s.results = std::make_shared<const RaceSnapshot::Results>(std::move(results));
    return s;
}

// The live page's columns as the JSON names them, in the page's order: what a phone's first screen holds
// first, the average lap not at all.
const std::string kStandingsColumns =
    "\"standingsColumns\":["
    "{\"key\":\"place\",\"title\":\"Место\",\"heading\":\"М\",\"expansion\":\"Место\",\"class\":"
    "\"place\",\"kind\":\"place\"},"
    "{\"key\":\"number\",\"title\":\"Участник №\",\"heading\":\"№\",\"expansion\":\"\",\"class\":"
    "\"number\",\"kind\":\"text\"},"
    "{\"key\":\"name\",\"title\":\"Имя\",\"heading\":\"Имя\",\"expansion\":\"\",\"class\":\"name\","
    "\"kind\":\"text\"},"
    "{\"key\":\"laps\",\"title\":\"Кругов\",\"heading\":\"Круги\",\"expansion\":\"\",\"class\":"
    "\"laps\",\"kind\":\"count\"},"
    "{\"key\":\"last\",\"title\":\"Последний круг\",\"heading\":\"Посл.\",\"expansion\":\"Последний "
    "круг\",\"class\":\"last\",\"kind\":\"lapTime\"},"
    "{\"key\":\"gap\",\"title\":\"Отставание\",\"heading\":\"Отст.\",\"expansion\":\"Отставание от "
    "лидера\",\"class\":\"gap\",\"kind\":\"gap\"},"
    "{\"key\":\"best\",\"title\":\"Лучший круг\",\"heading\":\"Лучший\",\"expansion\":\"\",\"class\":"
    "\"bestlap\",\"kind\":\"lapTime\"},"
    "{\"key\":\"bestExact\",\"title\":\"Лучший круг, точно\",\"heading\":\"Лучший, "
    "точно\",\"expansion\":\"\",\"class\":\"exact\",\"kind\":\"text\"},"
    "{\"key\":\"averageExact\",\"title\":\"Средний круг, точно\",\"heading\":\"Средний, "
    "точно\",\"expansion\":\"\",\"class\":\"exact\",\"kind\":\"text\"}],";

TEST(RaceJson, GivesTheClockTheStandingsTheBestLapAndTheLapTable) {
    // Rider 12 leads with two laps, 60.00 and 58.50 s, so the average is 118.50 / 2 = 59.25 s. The
    // leader has an empty gap but a zero timeBehind; a rider behind by whole laps has lapsBehind 1
    // and a null timeBehind. The exact times end in the mark because no pass here has a sound
    // onset.
    EXPECT_EQ(RaceJson(TwoRiders()),
              "{\"version\":7,"
              "\"clock\":{\"elapsed\":\"00:02:05\",\"remaining\":\"00:57:54\",\"running\":true,"
              "\"rideMinutes\":60}," +
                  kStandingsColumns +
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

// A default snapshot must still give complete JSON: the column list is written in full, the lists
// are empty arrays and the best lap is null, so a reader finds the same keys as during a race.
TEST(RaceJson, ANewRaceHasNoStandingsAndNoBestLap) {
    RaceSnapshot s;
    EXPECT_EQ(
        RaceJson(s),
        "{\"version\":0,\"clock\":{\"elapsed\":\"00:00:00\",\"remaining\":\"00:00:00\",\"running\":false,"
        "\"rideMinutes\":0}," +
            kStandingsColumns +
            "\"standings\":[],\"bestLap\":null,\"lapTable\":{\"header\":[],\"rows\":[]}}");
    // The clock message has the same version and clock object as the full JSON but leaves out the
    // columns, standings and lap table, even when the snapshot has results.
    EXPECT_EQ(
        ClockJson(TwoRiders()),
        "{\"version\":7,\"clock\":{\"elapsed\":\"00:02:05\",\"remaining\":\"00:57:54\",\"running\":true,"
        "\"rideMinutes\":60}}");
}

TEST(RaceJson, AnEventStreamMessageEndsWithABlankLine) {
    // In an event stream the empty line is what ends a message; without the second line break a
    // browser would go on waiting and not deliver the event.
    EXPECT_EQ(SseMessage("race", 12, "{\"a\":1}"), "event: race\nid: 12\ndata: {\"a\":1}\n\n");
    // A JSON text holds no raw line break: a message's data is always one line.
    EXPECT_EQ(RaceJson(TwoRiders()).find('\n'), std::string::npos);
}

// One case for DurationText: the time as the window writes it and the text the page must show for
// it.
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

// Four two-digit parts become a duration: zero hours are dropped, the first part shown loses its
// leading zero, and the last separator turns into a point, so 00:01:05:32 gives 1:05.32. With
// hours present the minutes keep two digits, as in 1:02:03.45. A leading plus is kept. Text of
// another shape comes back unchanged, including a clock of three parts and a time with a letter in
// it.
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

// A running ride counts as under way even at 00:00:00. When it is not running, the elapsed time
// decides: zero means not started, while 00:12:00 means stopped.
TEST(RacePage, TellsWhetherTheRideRunsFromTheClock) {
    EXPECT_EQ(RaceStateText({"00:00:00", "01:00:00", false, 60}), "Заезд не начат");
    EXPECT_EQ(RaceStateText({"00:00:00", "01:00:00", true, 60}), "Заезд идёт");
    EXPECT_EQ(RaceStateText({"00:12:00", "00:48:00", false, 60}), "Заезд остановлен");
}

// Without its script the page shows the race as it stands: the server writes the standings in, the
// names as text that cannot open a tag.
TEST(RacePage, WritesTheRaceIntoThePage) {
    // The template also covers what must survive: the unknown placeholder {{kept}} and the
    // unclosed {{ at the very end are to come out as written, with no text lost after them.
    const std::string page = RacePageHtml(
        "<p>{{state}} {{elapsed}}/{{remaining}}</p><b>{{best}}</b><thead>{{standings-head}}</thead>"
        "<tbody>{{standings}}</tbody>{{none-hidden}}"
        "<thead>{{laps-head}}</thead><tbody>{{laps-body}}</tbody>{{kept}}<i class=\"{{body-class}}\">{{",
        TwoRiders());
    // The standings show lap times and the lap table cumulative ones, so rider 12 has 0:58.50 in
    // the first and 1:58.50 in the second. Quotes in a name become entities. With standings
    // present, {{none-hidden}} gives " hidden" with its leading space, ready to follow a tag's
    // other attributes, and one named rider out of two is enough for the class "named".
    EXPECT_EQ(
        page,
        "<p>Заезд идёт 00:02:05/00:57:54</p><b>0:58.50 — № 12 Ёлкин &quot;Ёж&quot; Пётр, круг "
        "2</b><thead><tr>"
        "<th scope=\"col\" class=\"place\"><abbr title=\"Место\">М</abbr></th>"
        "<th scope=\"col\" class=\"number\">№</th><th scope=\"col\" class=\"name\">Имя</th>"
        "<th scope=\"col\" class=\"laps\">Круги</th>"
        "<th scope=\"col\" class=\"last\"><abbr title=\"Последний круг\">Посл.</abbr></th>"
        "<th scope=\"col\" class=\"gap\"><abbr title=\"Отставание от лидера\">Отст.</abbr></th>"
        "<th scope=\"col\" class=\"bestlap\">Лучший</th><th scope=\"col\" class=\"exact\">Лучший, точно</th>"
        "<th scope=\"col\" class=\"exact\">Средний, точно</th></tr></thead><tbody>"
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
    // Without riders the best lap is a dash, and the last three placeholders vanish instead of
    // staying in the page as braces.
    const std::string empty =
        RacePageHtml("{{state}}|{{best}}|{{standings}}|{{none-hidden}}|{{body-class}}", RaceSnapshot{});
    EXPECT_EQ(empty, "Заезд не начат|—|||");
}

// A shown time as its value, whichever way it is written: the window's 00:01:04:87, the page's 1:04.87
// or 1:02:03.45, an exact 1:04.880 (its mark kept); a gap keeps its sign. Anything else (a gap in laps,
// an empty cell) stays as it is; the page's "—" and the JSON's null are empty.
std::string ValueOf(const std::string& text) {
    // The dash and null both stand for "no value" and must equal the empty cell of the window's
    // table.
    if (text == "—" || text == "null") return {};
    const std::string sign = text.starts_with('+') ? "+" : "";
    const std::string mark = text.ends_with(kExactLapMark) ? kExactLapMark : "";
    // Sign and mark are cut off so that the patterns see bare digits; both are put back on the
    // result, so a lost plus or mark still shows up as a difference.
    const std::string rest = text.substr(sign.size(), text.size() - sign.size() - mark.size());
    static const std::regex window(R"((\d+):(\d\d):(\d\d):(\d\d))");
    // The hours are optional and the fraction has two or three digits, which covers both 1:04.87
    // and 1:04.880. The point keeps this form apart from the window's, which uses colons
    // throughout.
    static const std::regex duration(R"((?:(\d+):)?(\d+):(\d\d)\.(\d{2,3}))");
    std::smatch m;
    long long ms = 0;
    // A group that took no part in the match, such as missing hours, counts as zero; std::stoll
    // would throw on its empty text.
    const auto number = [&](int i) { return m[i].matched ? std::stoll(m[i].str()) : 0LL; };
    if (std::regex_match(rest, m, window)) {
        // For 00:01:04:87 this is ((0 * 60 + 1) * 60 + 4) * 1000 + 87 * 10 = 64870, the same as
        // for the page's 1:04.87.
        ms = ((number(1) * 60 + number(2)) * 60 + number(3)) * 1000 + number(4) * 10;
    } else if (std::regex_match(rest, m, duration)) {
        // Two digits are hundredths and are scaled by 10; three are already milliseconds. So
        // 1:04.880 gives 64880, not 72800.
        ms = ((number(1) * 60 + number(2)) * 60 + number(3)) * 1000 +
             number(4) * (m[4].length() == 2 ? 10 : 1);
    } else {
        // Returns the whole text, not the stripped rest, so that "+1 круг" keeps its plus.
        return text;
    }
    return sign + std::to_string(ms) + " ms" + mark;
}

// The fields of each object that starts with `"first":` in a JSON text (no nesting within them): strings
// unquoted and unescaped enough for the texts of a ride, numbers and null as written.
std::vector<std::map<std::string, std::string>> JsonObjects(const std::string& json,
                                                            const std::string& first) {
    std::vector<std::map<std::string, std::string>> objects;
    // A value is a string with escapes, a whole number, true, false or null. A key followed by an
    // array or object does not match.
    static const std::regex field(R"re("([A-Za-z]+)":("(?:[^"\\]|\\.)*"|null|true|false|-?\d+))re");
    // The first key picks the kind of object: "place" finds the standings rows, "number" the best
    // lap. The column descriptions start with "key" and are passed over by both.
    for (std::size_t at = json.find("{\"" + first + "\":"); at != std::string::npos;
         at = json.find("{\"" + first + "\":", at + 1)) {
        // The object ends at the first closing brace, so a brace inside a rider's name would cut
        // it short.
        const std::string object = json.substr(at, json.find('}', at) - at);
        std::map<std::string, std::string> fields;
        for (std::sregex_iterator it(object.begin(), object.end(), field), end; it != end; ++it) {
            std::string value = (*it)[2].str();
            if (value.starts_with('"'))
                value = std::regex_replace(value.substr(1, value.size() - 2), std::regex(R"(\\(.))"), "$1");
            fields[(*it)[1].str()] = value;
        }
        objects.push_back(std::move(fields));
    }
    return objects;
}

// The page's standings rows as the server writes them: each row's cells by their class, in order.
std::vector<std::map<std::string, std::vector<std::string>>> PageRows(const std::string& html) {
    std::vector<std::map<std::string, std::vector<std::string>>> rows;
    // Asking for data-number leaves out header and lap table rows. The lazy group stops at the
    // first closing tag, and since the dot does not match a line break, a row has to be on one
    // line.
    static const std::regex row(R"(<tr data-number=[^>]*>(.*?)</tr>)");
    // Cells are collected in a list for each class because "exact" occurs twice in a row: the best
    // lap comes first, the average second.
    static const std::regex cell(R"re(<td class="([a-z]+)">(.*?)</td>)re");
    for (std::sregex_iterator r(html.begin(), html.end(), row), end; r != end; ++r) {
        const std::string inner = (*r)[1].str();
        std::map<std::string, std::vector<std::string>> cells;
        for (std::sregex_iterator c(inner.begin(), inner.end(), cell); c != end; ++c)
            cells[(*c)[1].str()].push_back(std::regex_replace((*c)[2].str(), std::regex("&quot;"), "\""));
        rows.push_back(std::move(cells));
    }
    return rows;
}

// A ride given as the passes to enter, in time order. It needs three riders, at least one pass
// without an onset, and a best lap that is neither the leader's nor its holder's last, or the
// test's own checks fail.
struct SameRide {
    const char* name;
    // Number, time, onset in seconds (negative: stamped by hand, no onset).
    std::vector<std::tuple<std::string, std::string, double>> passes;
    // Start list entries as number and name. When empty, no start list is set and the window's
    // table is built without names.
    std::vector<std::pair<std::string, std::string>> names;
};

void PrintTo(const SameRide& ride, std::ostream* os) {
    *os << ride.name;
}

class LiveStandings : public ::testing::TestWithParam<SameRide> {};

// The JSON and the page the server writes show, for the ride the window holds, the values of the
// statistics table's cells field by field (place, number, name, laps, last, best and exact laps, gap),
// and the best lap with its time, rider and lap as the window marks it.
TEST_P(LiveStandings, ShowTheStatisticsTablesValues) {
    const SameRide& ride = GetParam();
    test::FormFixture fx;
    MainForm& f = *fx.form;
    f.Live().SetListener([] {});
    // The ride without names takes the other path: the form's rider list stays empty and the
    // header is requested without a name column.
    if (!ride.names.empty()) {
        StartList list;
        for (const auto& [number, name] : ride.names) list.Set({number, name, {}});
        f.SetStartList(list, false);
    }
    for (const auto& [number, time, onset] : ride.passes) {
        // The row is asked for before the pass is added, because the onset is attached afterwards
        // by row number.
        const std::int32_t row = f.CurrentRide().PutInRowFor(time);
        ASSERT_TRUE(f.AddPass(time, number));
        if (onset >= 0) f.PassOnsetSet(row, onset);
    }
    f.RebuildLapTable();
    // The loop has to handle its pending messages before the snapshot is read, so that what was
    // published belongs to the rebuilt table.
    fx.loop.ProcessMessages();
    const std::shared_ptr<const RaceSnapshot> snapshot = f.Live().Current();
    ASSERT_TRUE(snapshot);
    const Standings& standings = f.CurrentStandings();
    const bool named = !f.Riders().Empty();
    const std::vector<std::string> header = StandingsHeaderRow(named, true);
    // Looks a cell up by its column title, so the test does not depend on the window's column
    // order. A title missing from the header, as the name is without a start list, gives an empty
    // text, which must match the empty name in the JSON and the page.
    const auto column = [&](const Standings::Competitor& c, const std::string& name) {
        const auto at = std::find(header.begin(), header.end(), name);
        return at == header.end()
                   ? std::string()
                   : StandingsRow(c, named, true)[static_cast<std::size_t>(at - header.begin())];
    };
    const std::string json = RaceJson(*snapshot);
    const auto objects = JsonObjects(json, "place");
    const auto page = PageRows(RacePageHtml("{{standings}}", *snapshot));
    ASSERT_EQ(standings.competitors.size(), 3u);
    // The sizes must agree before the loop, which uses one index for all three lists.
    ASSERT_EQ(objects.size(), standings.competitors.size());
    ASSERT_EQ(page.size(), standings.competitors.size());
    bool marked = false;
    for (std::size_t i = 0; i < standings.competitors.size(); ++i) {
        const Standings::Competitor& c = standings.competitors[i];
        // Each entry ties together a JSON key, a cell's class, its position among the cells of
        // that class, and the window's column title.
        for (const auto& [key, cls, which, name] : test::LiveFields()) {
            SCOPED_TRACE("row " + std::to_string(i) + " " + key);
            const std::string table = ValueOf(column(c, name));
            // A place 0 is a rider without a lap: an empty cell in the table.
            if (std::string_view(key) != "place" || objects[i].at(key) != "0") {
                EXPECT_EQ(ValueOf(objects[i].at(key)), table);
            }
            const auto cells = page[i].find(cls);
            ASSERT_NE(cells, page[i].end());
            ASSERT_LT(which, cells->second.size());
            EXPECT_EQ(ValueOf(cells->second[which]), table);
            marked = marked || table.ends_with(kExactLapMark);
        }
        // The gap's parts: whole laps behind, or on the same lap count the time behind.
        const std::string gap = column(c, "Отставание");
        // The space after the number matters: without it "+1" would also match a gap of 10 laps.
        // On equal lap counts the table's gap has a plus and timeBehind has none, so it is added
        // before comparing. The leader's empty gap is skipped.
        if (std::stoi(objects[i].at("lapsBehind")) > 0) {
            EXPECT_TRUE(gap.starts_with("+" + objects[i].at("lapsBehind") + " ")) << gap;
        } else if (!gap.empty()) {
            EXPECT_EQ("+" + ValueOf(objects[i].at("timeBehind")), ValueOf(gap));
        }
    }
    // Makes sure the ride had at least one marked exact time; otherwise the comparison of marks
    // would pass without testing anything.
    EXPECT_TRUE(marked);

    // The best lap as the window has it: the table marks the rider's cell, the window's label its time
    // and number.
    ASSERT_TRUE(standings.best);
    const Standings::Competitor& holder = standings.competitors[standings.best->competitor];
    // The best lap is the object that begins with "number"; standings rows begin with "place" and
    // so are not picked up.
    const auto best = JsonObjects(json, "number");
    ASSERT_FALSE(best.empty());
    const auto& bestLap = best.back();
    EXPECT_EQ(ValueOf(bestLap.at("time")), ValueOf(column(holder, "Лучший круг")));
    EXPECT_EQ(ValueOf(bestLap.at("time")), ValueOf(f.Ui().bestLapLabel.Caption()));
    // Despite its name, this label shows the number of the best lap's holder, which in these rides
    // is not the leader.
    EXPECT_EQ("№ " + bestLap.at("number"), f.Ui().leaderLabel.Caption());
    EXPECT_EQ(bestLap.at("number"), holder.number);
    EXPECT_EQ(bestLap.at("name"), holder.name);
    EXPECT_EQ(bestLap.at("lap"), std::to_string(standings.best->lap));
    const std::string bestText =
        std::regex_replace(RacePageHtml("{{best}}", *snapshot), std::regex("&quot;"), "\"");
    // The name brings its own leading space, so a rider without one gives "№ 3, круг 1" with no
    // double space.
    EXPECT_EQ(bestText, DurationText(f.Ui().bestLapLabel.Caption()) + " — № " + holder.number +
                            (holder.name.empty() ? "" : " " + holder.name) + ", круг " +
                            std::to_string(standings.best->lap));
    // The holder is not simply the leader, nor the best lap simply the holder's last.
    EXPECT_GT(standings.best->competitor, 0u);
    // Laps count from 1, so a lap equal to LapCount() would be the holder's last.
    EXPECT_NE(standings.best->lap, holder.LapCount());
}

INSTANTIATE_TEST_SUITE_P(Net, LiveStandings,
                         ::testing::Values(SameRide{"BestBehindTheLeader",
                                                    {{"12", "00:01:05:32", 65.309},
                                                     {"7", "00:01:09:84", 69.822},
                                                     {"5", "00:01:10:00", -1},
                                                     {"7", "00:02:09:00", 128.996},
                                                     {"12", "00:02:11:03", 131.017},
                                                     {"5", "00:02:30:00", 149.993},
                                                     {"12", "00:03:15:90", 195.884},
                                                     {"7", "00:03:20:47", 200.455}},
                                                    {{"7", "Ёлкин \"Ёж\" Пётр"}, {"5", "Анна Ли"}}},
                                           SameRide{"BestOfTheThirdOnItsFirstLap",
                                                    {{"3", "00:00:41:10", 41.093},
                                                     {"8", "00:00:50:00", 49.990},
                                                     {"21", "00:00:55:55", 55.541},
                                                     {"8", "00:01:52:00", -1},
                                                     {"21", "00:01:58:00", 117.990},
                                                     {"8", "00:02:51:00", 170.988},
                                                     {"3", "00:02:55:00", 174.990}},
                                                    {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
