/*
 * Checks how the text of a decisions file is parsed, one decision to a line: a rider's number, a
 * status or signed amount, then an optional reason. ParseDecisions returns the decisions and an
 * error text together: a good file leaves the error empty, and one bad line leaves no decisions.
 * The words shown for each status are checked last.
 */
#include "ride/Decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

using Kind = Decision::Kind;

struct ReadCase {
    const char* name;
    const char* text;
    std::vector<Decision> decisions;
};

class DecisionsFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DecisionsFile, ReadsEachDecisionWithItsReason) {
    const DecisionsRead read = ParseDecisions(GetParam().text);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.decisions, GetParam().decisions);
}

// Seconds become hundredths, with either a point or a comma: +2.5 is 250 and -0,25 is -25. An L
// after the amount means laps, and -1L is stored as a positive 1.
INSTANTIATE_TEST_SUITE_P(
    Decisions, DecisionsFile,
    ::testing::Values(ReadCase{"Statuses",
                               "12 DSQ срезал трассу\n7 DNF\n30 DNS\n",
                               {{"12", Kind::Status, RiderStatus::Dsq, 0, 0, "срезал трассу"},
                                {"7", Kind::Status, RiderStatus::Dnf, 0, 0, ""},
                                {"30", Kind::Status, RiderStatus::Dns, 0, 0, ""}}},
                      ReadCase{"TimesAndLaps",
                               "5 +10 фальстарт\r\n5 -5\n8 +2.5\n8 -0,25\n9 -1L обгон под жёлтым\n",
                               {{"5", Kind::TimePenalty, RiderStatus::None, 1000, 0, "фальстарт"},
                                {"5", Kind::TimePenalty, RiderStatus::None, -500, 0, ""},
                                {"8", Kind::TimePenalty, RiderStatus::None, 250, 0, ""},
                                {"8", Kind::TimePenalty, RiderStatus::None, -25, 0, ""},
                                {"9", Kind::LapPenalty, RiderStatus::None, 0, 1, "обгон под жёлтым"}}},
                      ReadCase{"BlankLinesAndComments",
                               "\n# решения судей\n   \n\tЖ5   DSQ   \n",
                               {{"Ж5", Kind::Status, RiderStatus::Dsq, 0, 0, ""}}},
                      ReadCase{"Nothing", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that is no decision is told with its number, and nothing of the file is taken.
TEST(DecisionsFile, ALineThatIsNoDecisionIsToldAndNothingIsTaken) {
    // The amounts fail, among other things, for a missing sign, no digits, zero, a third decimal
    // or an unknown suffix.
    for (const char* bad : {"12", "12 DQ", "12 10", "12 +", "12 +0", "12 +1.234", "12 -0L", "12 -1X",
                            "12 +9999999999", "12 +25:00", "12 DSQ\n7 -L"}) {
        SCOPED_TRACE(bad);
        // The valid first line proves that decisions read before the bad one are dropped too.
        const DecisionsRead read = ParseDecisions(std::string("5 DNF\n") + bad);
        EXPECT_TRUE(read.decisions.empty());
        EXPECT_NE(read.error.find("— не решение"), std::string::npos) << read.error;
        // Searching backwards from position 0 can match only at the very start of the text.
        EXPECT_EQ(read.error.rfind("строка ", 0), 0u) << read.error;
    }
    EXPECT_EQ(ParseDecisions("5 DNF\n\n7 DQ").error.rfind("строка 3:", 0), 0u);
}

TEST(DecisionsFile, StatusesHaveTheirRussianWords) {
    EXPECT_STREQ(StatusText(RiderStatus::Dns), "не стартовал");
    EXPECT_STREQ(StatusText(RiderStatus::Dnf), "сошёл");
    EXPECT_STREQ(StatusText(RiderStatus::Dsq), "дисквалифицирован");
    // EXPECT_STREQ tells an empty string from a null pointer, so None must still return a string.
    EXPECT_STREQ(StatusText(RiderStatus::None), "");
}

}  // namespace
}  // namespace korvane
