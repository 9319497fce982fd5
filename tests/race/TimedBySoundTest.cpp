#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "audio/FileCaptureDevice.h"
#include "support/ClickTrack.h"
#include "support/FakeDialogs.h"
#include "support/RideCells.h"
#include "support/TempDir.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The pass log and the lap table as rows of cells.
using Table = std::vector<std::vector<std::string>>;

Table PassLogOf(const MainForm& f) {
    Table t;
    for (int row = 0; row < f.CurrentRide().NextRow(); ++row)
        t.push_back({f.Ui().passLog.Cell(0, row), f.Ui().passLog.Cell(1, row)});
    return t;
}

Table LapTableOf(const MainForm& f) {
    Table t;
    for (int row = 0; row < f.Ui().lapTable.RowCount(); ++row) {
        t.emplace_back();
        for (int col = 0; col < f.Ui().lapTable.ColCount(); ++col)
            t.back().push_back(f.Ui().lapTable.Cell(col, row));
    }
    return t;
}

// What the lap table must hold for passes with the given numbers: one row per number in the order of
// its first pass, its pass times lap after lap; a pass without a number is nobody's lap.
Table ExpectedLapTable(const std::vector<std::string>& numbers, const std::vector<std::string>& times) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> laps;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::string number = i < numbers.size() ? numbers[i] : "";
        if (number.empty()) continue;
        if (!laps.count(number)) order.push_back(number);
        laps[number].push_back(times[i]);
    }
    std::size_t most = 0;
    for (const auto& [number, passes] : laps) most = std::max(most, passes.size());
    Table t{{"Участник №"}};
    for (std::size_t lap = 1; lap <= most; ++lap) t[0].push_back("Круг " + std::to_string(lap));
    for (const std::string& number : order) {
        t.push_back({number});
        for (std::size_t lap = 0; lap < most; ++lap)
            t.back().push_back(lap < laps[number].size() ? laps[number][lap] : "");
    }
    if (order.empty()) t.push_back({""});
    return t;
}

struct SoundRace {
    const char* name;
    int buffer;  // bufferSlider
    int delay;   // deadTimeSlider
    const char* ride;
    double seconds;
    std::vector<double> clicks;
    std::vector<std::string> numbers;
    // Clicks that come after the clock has ended the ride are not timed.
    std::size_t timed;
};

void PrintTo(const SoundRace& c, std::ostream* os) {
    *os << c.name;
}

class TimedBySound : public ::testing::TestWithParam<SoundRace> {};

// A recorded race through the recording device: Start at its first sample, the operator typing the
// numbers into the free rows ahead of the passes, the clock or the operator ending the ride.
TEST_P(TimedBySound, GivesTheExpectedPassLogAndLapTable) {
    const SoundRace& c = GetParam();
    const test::ClickTrack track = test::ClickTrack::Of(c.seconds, c.clicks);
    test::TempDir dir;
    track.Write(dir.Path("race.wav"));

    ui::SimClock clock;
    ui::EventLoop loop(clock);
    test::FakeDialogs dialogs;
    audio::FileCaptureDevice device(loop, dir.Path("race.wav"));
    MainForm f(FormEnv{loop, dialogs, device});
    loop.SetErrorSink([&](const std::string& text) { dialogs.ShowError("", text); });
    f.OnCreate();
    f.Ui().bufferSlider.SetPosition(c.buffer);
    f.Ui().deadTimeSlider.SetPosition(c.delay);
    f.Ui().rideLengthEdit.SetText(c.ride);

    // The operator fills the four free rows below the next pass as they appear.
    std::size_t typed = 0;
    auto typeAhead = [&] {
        while (typed < c.numbers.size() && static_cast<int>(typed) + 1 < f.CurrentRide().NextRow() + 4) {
            test::RideCells(f.CurrentRide()).SetCell(0, static_cast<int>(typed) + 1, c.numbers[typed]);
            ++typed;
        }
    };
    auto detect = f.Ui().detectorTick.OnTimer;
    f.Ui().detectorTick.OnTimer = [&, detect] {
        detect();
        typeAhead();
    };
    typeAhead();

    loop.Dispatch([&] { f.Ui().startButton.Click(); });
    loop.RunUntil([&] { return device.Ended() || f.Run().Paused(); }, 2h);
    if (f.Ui().secondTick.Enabled()) loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    loop.ProcessMessages();
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;

    const test::StampRule rule{f.Capture().BufferSamples()};
    std::vector<std::string> times;
    Table log{{"Участник №", "Время"}};
    for (std::size_t i = 0; i < c.timed; ++i) {
        times.push_back(rule.PassText(track.clicks[i]));
        log.push_back({i < c.numbers.size() ? c.numbers[i] : "", times.back()});
    }
    EXPECT_EQ(PassLogOf(f), log);
    EXPECT_EQ(LapTableOf(f), ExpectedLapTable(c.numbers, times));
    EXPECT_FALSE(f.Capture().IsOpen());
}

const std::vector<double> kClicks = {1.0, 2.5, 4.04, 6.2, 8.0, 9.53, 11.31, 12.9, 14.77, 16.0};
const std::vector<std::string> kNumbers = {"7", "12", "7", "", "12", "7", "3", "12", "3", "7"};

INSTANTIATE_TEST_SUITE_P(
    Race, TimedBySound,
    ::testing::Values(SoundRace{"SmallestBuffer", 0, 3, "60", 18.0, kClicks, kNumbers, kClicks.size()},
                      SoundRace{"MiddleBuffer", 4, 3, "60", 18.0, kClicks, kNumbers, kClicks.size()},
                      SoundRace{"LargestBuffer", 10, 5, "60", 18.0, kClicks, kNumbers, kClicks.size()},
                      SoundRace{"NumbersRunOut", 0, 3, "60", 18.0, kClicks, {"5", "5", "5"}, kClicks.size()},
                      SoundRace{"ClockEndsTheRide",
                                0,
                                10,
                                "1",
                                75.0,
                                {3.2, 20.0, 41.7, 59.3, 61.0, 70.0},
                                {"1", "1", "1", "1", "1", "1"},
                                4}),
    [](const auto& info) { return std::string(info.param.name); });

// The same race in literal text, so that the expectations above cannot drift with the rule they share.
TEST(Race, ARecordedRaceGivesThisPassLog) {
    const test::StampRule rule{100};
    EXPECT_EQ(rule.PassText(test::ClickTrack::At(1.0)), "00:00:01:09");
    EXPECT_EQ(rule.PassText(test::ClickTrack::At(2.5)), "00:00:02:59");
    EXPECT_EQ(rule.PassText(test::ClickTrack::At(59.3)), "00:00:59:39");
    const test::StampRule largest{5100};
    // The click's buffer (samples 20400..25499) completes at 1.156 s: the tick at 1.2 s.
    EXPECT_EQ(largest.PassText(test::ClickTrack::At(1.0)), "00:00:01:18");
}

}  // namespace
}  // namespace korvane
