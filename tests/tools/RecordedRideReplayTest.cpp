#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "replay/Replay.h"
#include "store/JournalFormat.h"
#include "store/RidesFolder.h"
#include "support/FormFixture.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr double kSampleSeconds = 1.0 / 22050;

// Clicks of 200 samples (about 9 ms) of a loud square wave on silence, at known onsets.
audio::FakeCaptureDevice::Source ClickTrack(std::vector<std::int64_t> onsets) {
    return [onsets](std::int64_t n) -> std::int16_t {
        for (std::int64_t onset : onsets)
            if (n >= onset && n < onset + 200) return ((n - onset) / 10) % 2 ? 20000 : -20000;
        return 0;
    };
}

std::vector<JournalContents::Cell> Passes(const JournalContents& journal) {
    std::vector<JournalContents::Cell> passes;
    for (const auto& cell : journal.cells)
        if (cell.pass) passes.push_back(cell);
    return passes;
}

// The pass log as the replay prints it: rows after the header up to the first empty line.
std::vector<std::vector<std::string>> PrintedPassLog(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line) && !line.empty()) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) cells.push_back(field);
        rows.push_back(cells);
    }
    return rows;
}

struct RideCase {
    const char* name;
    int buffer;
    int delay;
};

class RecordedRide : public ::testing::TestWithParam<RideCase> {};

// A ride timed live keeps its journal and recording; the journal's exact times are the clicks' onsets
// to the sample, and re-timing the recording with the ride's own settings gives the journal's passes.
TEST_P(RecordedRide, ReplaysToTheJournalsPasses) {
    const RideCase& c = GetParam();
    const std::vector<std::int64_t> onsets = {11025, 40000, 77777, 120000, 150001, 200000, 231999};
    std::filesystem::path journalPath;
    {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        fx.loop.ProcessMessages();  // the restore offer finds nothing
        f.Ui().bufferSlider.SetPosition(c.buffer);
        f.Ui().deadTimeSlider.SetPosition(c.delay);
        f.Ui().rideLengthEdit.SetText("1");
        for (int row = 1; row <= static_cast<int>(onsets.size()); ++row)
            f.Ui().passLog.UserEdit(0, row, row % 2 ? "12" : "7");
        fx.device.Stream(ClickTrack(onsets));
        f.Ui().startButton.Click();
        fx.RunFor(12s);
        f.Ui().stopButton.Click();
        fx.RunFor(100ms);
        const auto newest = NewestJournal(RidesFolder());
        ASSERT_TRUE(newest);
        journalPath = *newest;
    }  // the form, and with it the recording, is closed here

    const JournalContents journal = ReadJournal(journalPath);
    const auto passes = Passes(journal);
    ASSERT_EQ(passes.size(), onsets.size());
    for (std::size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(passes[i].exactSeconds, onsets[i] * kSampleSeconds, kSampleSeconds / 2) << i;

    const std::string stem = journalPath.stem().string();
    const std::filesystem::path recording = RecordingPath(journalPath.parent_path(), stem, 1);
    ASSERT_TRUE(std::filesystem::exists(recording));
    std::ostringstream out, err;
    ASSERT_EQ(replay::ReplayMain({recording.string(), "--ride", "1", "--buffer", std::to_string(c.buffer),
                                  "--delay", std::to_string(c.delay), "--exact"},
                                 out, err),
              0)
        << err.str();
    const auto printed = PrintedPassLog(out.str());
    ASSERT_EQ(printed.size(), passes.size()) << out.str();
    for (std::size_t i = 0; i < passes.size(); ++i) {
        ASSERT_EQ(printed[i].size(), 3u) << out.str();
        EXPECT_EQ(printed[i][1], passes[i].text) << i;
        EXPECT_NEAR(std::stod(printed[i][2]), onsets[i] * kSampleSeconds, kSampleSeconds / 2) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Replay, RecordedRide,
                         ::testing::Values(RideCase{"SmallestBuffer", 0, 3}, RideCase{"MiddleBuffer", 4, 3},
                                           RideCase{"LargestBuffer", 10, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
