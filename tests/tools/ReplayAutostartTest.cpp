// The replay command on the two sounds a real ride starts and ends with: a short start signal that
// Autostart must hear at every buffer size, and tones on an input that rests at 0, as a sound card's
// does, timed with the signal-length filter.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "replay/Replay.h"
#include "support/CaseNames.h"
#include "support/ClickTrack.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using replay::ReplayMain;

constexpr std::int64_t kSecond = 1'000'000'000;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome Replay(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = ReplayMain(args, out, err);
    return {status, out.str(), err.str()};
}

// The time column of the printed pass log.
std::vector<std::string> PassTimes(const std::string& out) {
    std::vector<std::string> times;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line) && !line.empty()) times.push_back(line.substr(line.find('\t') + 1));
    return times;
}

std::int64_t BufferSamples(int buffer) {
    return buffer * 500 + 100;
}

// When the buffer holding sample `n` reaches the form, from the first sample of the recording.
std::int64_t CompletionOf(std::int64_t n, std::int64_t samples) {
    return (n / samples + 1) * samples * kSecond / test::ClickTrack::kRate;
}

// ---- Autostart on a start signal of 2 ms ----

struct StartCase {
    const char* name;
    int buffer;
    // Where the start signal lies against the buffers: inside one, or across the end of one into the next.
    bool straddles;
};

// The start signal near 1 s, then three riders' clicks.
test::ClickTrack StartTrack(const StartCase& c) {
    const std::int64_t samples = BufferSamples(c.buffer);
    const std::int64_t bufferEnd = (test::ClickTrack::kRate / samples + 1) * samples;
    test::ClickTrack track;
    track.length = test::ClickTrack::At(10.0);
    track.clickSamples = 44;
    track.clicks = {c.straddles ? bufferEnd - 22 : bufferEnd - samples / 2 - 22, test::ClickTrack::At(3.0),
                    test::ClickTrack::At(5.5), test::ClickTrack::At(8.0)};
    return track;
}

class AutostartOnAShortSignal : public ::testing::TestWithParam<StartCase> {};

TEST_P(AutostartOnAShortSignal, StartsTheRideAndStampsOnlyTheRidersClicks) {
    const StartCase& c = GetParam();
    const test::ClickTrack track = StartTrack(c);
    test::TempDir dir;
    const std::string wav = dir.Path("start.wav");
    track.Write(wav);
    const Outcome o = Replay({wav, "--autostart", "--delay", "1", "--buffer", std::to_string(c.buffer)});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");

    // The watch, every 10 ms from the recording's first sample, starts the ride at its first tick after
    // the buffer holding the signal's first sample came in (a tick at that very moment comes before it).
    const std::int64_t samples = BufferSamples(c.buffer);
    const std::int64_t started =
        (CompletionOf(track.clicks[0], samples) / (kSecond / 100) + 1) * (kSecond / 100);
    // Each rider's click is stamped at the first detector tick of the ride after its buffer came in.
    std::vector<std::string> expected;
    for (std::size_t i = 1; i < track.clicks.size(); ++i) {
        const std::int64_t heard = CompletionOf(track.clicks[i], samples) - started;
        expected.push_back(test::StampRule::TextAt((heard / (kSecond / 10) + 1) * (kSecond / 10)));
    }
    EXPECT_EQ(PassTimes(o.out), expected) << o.out;
}

std::vector<StartCase> StartCases() {
    static const char* const inside[] = {"Buffer0", "Buffer1", "Buffer2", "Buffer3", "Buffer4", "Buffer5",
                                         "Buffer6", "Buffer7", "Buffer8", "Buffer9", "Buffer10"};
    static const char* const across[] = {"Buffer0Across", "Buffer1Across", "Buffer2Across", "Buffer3Across",
                                         "Buffer4Across", "Buffer5Across", "Buffer6Across", "Buffer7Across",
                                         "Buffer8Across", "Buffer9Across", "Buffer10Across"};
    std::vector<StartCase> cases;
    for (int buffer = 0; buffer <= 10; ++buffer) {
        cases.push_back({inside[buffer], buffer, false});
        cases.push_back({across[buffer], buffer, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Replay, AutostartOnAShortSignal, ::testing::ValuesIn(StartCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The signal-length filter on tones ----

struct ToneCase {
    const char* name;
    int buffer;
    std::int16_t rest;
};

class FilterOnTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P(FilterOnTones, GivesOnePassPerTone) {
    const ToneCase& c = GetParam();
    // Three tones of 2 s; with a dead time of 0.1 s and no filter each would give a pass every 0.2 s.
    test::ClickTrack track = test::ClickTrack::Of(11.0, {1.0, 4.0, 7.5});
    track.clickSamples = test::ClickTrack::At(2.0);
    track.rest = c.rest;
    test::TempDir dir;
    const std::string wav = dir.Path("tones.wav");
    track.Write(wav);
    const Outcome o = Replay({wav, "--filter", "--delay", "1", "--buffer", std::to_string(c.buffer)});
    ASSERT_EQ(o.status, 0) << o.err;

    // Start is pressed at the first sample: each tone is stamped at the first detector tick after its
    // first buffer came in.
    const test::StampRule rule{static_cast<int>(BufferSamples(c.buffer))};
    std::vector<std::string> expected;
    for (const std::int64_t onset : track.clicks) expected.push_back(rule.PassText(onset));
    EXPECT_EQ(PassTimes(o.out), expected) << o.out;
}

INSTANTIATE_TEST_SUITE_P(Replay, FilterOnTones,
                         ::testing::Values(ToneCase{"RestAtZero", 0, 0}, ToneCase{"RestAtZeroBuffer4", 4, 0},
                                           ToneCase{"RestAtZeroBuffer10", 10, 0},
                                           ToneCase{"RestJustAboveZero", 0, 349},
                                           ToneCase{"RestJustBelowZero", 0, -349},
                                           ToneCase{"RestAt900", 0, 900}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
