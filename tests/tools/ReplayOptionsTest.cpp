/*
 * Feeds argument lists to ParseReplayOptions and looks only at the ParseResult it returns, where
 * an empty error means the list was accepted. A table of bad lists drives one parameterized test;
 * the plain tests cover the defaults, a list with many options at once, and help. No recording is
 * created here, so names such as race.flac only have to be taken as text.
 */
#include "replay/ReplayOptions.h"

#include <gtest/gtest.h>

namespace korvane::replay {
namespace {

struct BadCase {
    const char* name;
    std::vector<std::string> args;
};

class BadReplayOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadReplayOptions, AreRefusedWithAMessage) {
    // Only the presence of a message is checked, so its wording may change freely.
    EXPECT_FALSE(ParseReplayOptions(GetParam().args).error.empty());
}

// The numbers sit just outside the accepted range: EveryOptionIsTaken passes with buffer 10 and
// sensitivity 1. RideMissingValue and NumbersMissingFile end on the option, which leaves it no
// value to take.
INSTANTIATE_TEST_SUITE_P(Replay, BadReplayOptions,
                         ::testing::Values(BadCase{"NoRecording", {}}, BadCase{"OnlyOptions", {"--filter"}},
                                           BadCase{"Unknown", {"race.wav", "--fast"}},
                                           BadCase{"BufferTooBig", {"r.wav", "--buffer", "11"}},
                                           BadCase{"SensitivityZero", {"r.wav", "--sensitivity", "0"}},
                                           BadCase{"DelayWord", {"r.wav", "--delay", "ten"}},
                                           BadCase{"RideNegative", {"r.wav", "--ride", "-5"}},
                                           BadCase{"RideMissingValue", {"r.wav", "--ride"}},
                                           BadCase{"TwoRecordings", {"a.wav", "b.wav"}},
                                           BadCase{"NumbersMissingFile", {"r.wav", "--numbers"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayOptions, DefaultsAreTheWindowsSettings) {
    const ParseResult r = ParseReplayOptions({"race.flac"});
    ASSERT_TRUE(r.error.empty());
    EXPECT_EQ(r.options.recording, "race.flac");
    EXPECT_EQ(r.options.settings.rideMinutes, "60");
    EXPECT_EQ(r.options.settings.buffer, 0);
    EXPECT_EQ(r.options.settings.sensitivity, 8);
    EXPECT_EQ(r.options.settings.delay, 10);
    EXPECT_FALSE(r.options.settings.filter || r.options.settings.autostart || r.options.standings ||
                 r.options.exact);
}

TEST(ReplayOptions, EveryOptionIsTaken) {
    // The recording stands after one option and before the others, so its place must not matter.
    const ParseResult r = ParseReplayOptions({"--ride", "5", "r.wav", "--buffer", "10", "--sensitivity", "1",
                                              "--delay", "3", "--filter", "--autostart", "--numbers", "n.txt",
                                              "--txt", "out", "--xls", "book", "--standings", "--exact"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    const ReplayOptions& o = r.options;
    EXPECT_EQ(o.settings.rideMinutes, "5");
    EXPECT_EQ(o.settings.buffer, 10);
    EXPECT_EQ(o.settings.sensitivity, 1);
    EXPECT_EQ(o.settings.delay, 3);
    EXPECT_TRUE(o.settings.filter && o.settings.autostart && o.standings && o.exact);
    EXPECT_EQ(o.numbersFile, "n.txt");
    EXPECT_EQ(o.txtFile, "out");
    EXPECT_EQ(o.xlsFile, "book");
}

// The same lack of a recording is an error without --help, as NoRecording shows.
TEST(ReplayOptions, HelpNeedsNoRecording) {
    const ParseResult r = ParseReplayOptions({"--help"});
    EXPECT_TRUE(r.error.empty());
    EXPECT_TRUE(r.options.help);
}

}  // namespace
}  // namespace korvane::replay
