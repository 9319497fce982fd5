// Exact lap times against the truth: click tracks with known crossing times at random gaps, timed by the
// form in simulated time at every buffer size with the signal-length filter off and on. Each lap measured
// between two onsets must lie within 1 ms of the true gap; the stamped durations, for comparison, within
// the bound of the detector's ticks. The distribution of both errors is printed: the figure this
// feature is for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "results/Standings.h"
#include "support/FormFixture.h"
#include "support/RideCells.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr double kRate = 22050;
constexpr int kRiders = 3;

// Crossings at true moments in continuous time; the sound of each begins at the first sample at or
// after it, loud for 60 samples (2.7 ms).
struct Crossings {
    std::vector<double> seconds;
    std::vector<std::int64_t> firstSamples;

    static Crossings Random(int count, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> gap(1.0, 4.0);
        Crossings c;
        double at = std::uniform_real_distribution<double>(0.6, 1.6)(random);
        for (int i = 0; i < count; ++i) {
            c.seconds.push_back(at);
            c.firstSamples.push_back(static_cast<std::int64_t>(std::ceil(at * kRate)));
            at += gap(random);
        }
        return c;
    }

    std::int16_t SampleAt(std::int64_t n) const {
        const auto next = std::upper_bound(firstSamples.begin(), firstSamples.end(), n);
        if (next == firstSamples.begin()) return 0;
        return n - *(next - 1) < 60 ? 20000 : 0;
    }
};

// Errors of every lap of every case run in this process, in microseconds.
struct Errors {
    std::vector<double> exact;
    std::vector<double> stamped;
};

Errors& AllErrors() {
    static Errors errors;
    return errors;
}

std::string Distribution(std::vector<double> values) {
    if (values.empty()) return "none";
    std::sort(values.begin(), values.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    const double median = std::fabs(values[values.size() / 2]);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[160];
    std::snprintf(text, sizeof text, "median |error| %.4f ms, max |error| %.4f ms (from %+.4f to %+.4f ms)",
                  median / 1000, std::fabs(values.back()) / 1000, *low / 1000, *high / 1000);
    return text;
}

// Prints the errors of all the cases that ran together, once they have all run.
class PrintAllErrors : public ::testing::Environment {
  public:
    void TearDown() override {
        const Errors& e = AllErrors();
        if (e.exact.empty()) return;
        std::printf("exact laps over all cases (%zu laps): %s\n", e.exact.size(),
                    Distribution(e.exact).c_str());
        std::printf("stamped laps over all cases (%zu laps): %s\n", e.stamped.size(),
                    Distribution(e.stamped).c_str());
    }
};

[[maybe_unused]] const auto* const kPrintAllErrors = ::testing::AddGlobalTestEnvironment(new PrintAllErrors);

struct TrackCase {
    std::string name;
    int buffer;
    bool filter;
};

class ExactLaps : public ::testing::TestWithParam<TrackCase> {};

TEST_P(ExactLaps, LieWithinAMillisecondOfTheTrueGaps) {
    const TrackCase& c = GetParam();
    const int crossings = 45;
    const Crossings track =
        Crossings::Random(crossings, 7000u + static_cast<unsigned>(c.buffer * 2 + c.filter));

    test::FormFixture fx;
    MainForm& f = *fx.form;
    fx.loop.ProcessMessages();
    f.Journal().SetEnabled(false);
    f.Ui().bufferSlider.SetPosition(c.buffer);
    f.Ui().deadTimeSlider.SetPosition(3);
    f.Ui().lengthFilterBox.SetChecked(c.filter);
    // The riders cross in turn; their numbers are typed ahead.
    for (int row = 1; row <= crossings; ++row)
        f.Ui().passLog.UserEdit(0, row, std::to_string((row - 1) % kRiders + 1));
    fx.device.Stream([&track](std::int64_t n) { return track.SampleAt(n); });
    f.Ui().startButton.Click();
    fx.RunFor(
        std::chrono::duration_cast<ui::Nanos>(std::chrono::duration<double>(track.seconds.back() + 1.0)));
    f.Ui().stopButton.Click();
    fx.RunFor(100ms);
    ASSERT_EQ(f.CurrentRide().NextRow(), crossings + 1) << "every crossing is one pass";

    // A stamp lies from 20 ms before its crossing (the clock's 1/64-second ticks shown in hundredths)
    // to a buffer and a detector tick after it; a lap, the difference of two stamps, within the sum.
    const double stampedBound = (c.buffer * 500 + 100) / kRate * 1e6 + 100'000 + 20'000;
    const Standings& standings = f.CurrentStandings();
    ASSERT_EQ(standings.competitors.size(), static_cast<std::size_t>(kRiders));
    Errors here;
    for (const Standings::Competitor& rider : standings.competitors) {
        const int first = std::stoi(rider.number) - 1;
        double previous = 0;  // the Start, at the recording's first sample
        ASSERT_EQ(rider.LapCount(), crossings / kRiders);
        for (int lap = 0; lap < rider.LapCount(); ++lap) {
            const Standings::Lap& l = rider.laps[static_cast<std::size_t>(lap)];
            const double crossed = track.seconds[static_cast<std::size_t>(first + lap * kRiders)];
            const double truth = (crossed - previous) * 1e6;
            previous = crossed;
            ASSERT_TRUE(l.duration && l.exactDuration) << rider.number << " lap " << lap + 1;
            EXPECT_TRUE(l.exactMeasured);
            const double exactError = static_cast<double>(*l.exactDuration) - truth;
            const double stampedError = static_cast<double>(*l.duration) * 10'000 - truth;
            EXPECT_LE(std::fabs(exactError), 1000) << rider.number << " lap " << lap + 1;
            EXPECT_LE(std::fabs(stampedError), stampedBound) << rider.number << " lap " << lap + 1;
            here.exact.push_back(exactError);
            here.stamped.push_back(stampedError);
        }
    }
    std::printf("%s: exact %s; stamped %s\n", c.name.c_str(), Distribution(here.exact).c_str(),
                Distribution(here.stamped).c_str());
    AllErrors().exact.insert(AllErrors().exact.end(), here.exact.begin(), here.exact.end());
    AllErrors().stamped.insert(AllErrors().stamped.end(), here.stamped.begin(), here.stamped.end());
}

std::vector<TrackCase> TrackCases() {
    std::vector<TrackCase> cases;
    for (int buffer = 0; buffer <= 10; ++buffer)
        for (const bool filter : {false, true})
            cases.push_back(
                {"Buffer" + std::to_string(buffer) + (filter ? "Filter" : "NoFilter"), buffer, filter});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ClickTracks, ExactLaps, ::testing::ValuesIn(TrackCases()),
                         [](const auto& info) { return info.param.name; });

// The best-lap label in the information group tells the exact time of its lap on hovering, and the
// lap the sound finds fastest when that is another one.
struct HintCase {
    const char* name;
    // Pass-log rows: number, time text, onset in seconds or below 0 for none.
    std::vector<std::tuple<std::string, std::string, double>> passes;
    std::string caption;
    std::string hint;
};

TEST(ExactLaps, TheBestLapLabelTellsItsExactTime) {
    const std::vector<HintCase> cases = {
        {"Heard", {{"5", "00:00:01:04", 1.0}, {"5", "00:00:02:79", 2.75}}, "00:00:01:04", "Точно: 0:01.000"},
        {"ByHand",
         {{"5", "00:00:01:04", -1}, {"5", "00:00:02:79", 2.75}},
         "00:00:01:04",
         "Точно: 0:01.040*\n" + ExactLapLegend()},
        {"FasterByTheSound",
         {{"5", "00:00:01:00", 0.95}, {"9", "00:00:01:10", 1.0}, {"9", "00:00:02:11", 1.9}},
         "00:00:01:00",
         "Точно: 0:00.950\nТочно быстрее всех: № 9, круг 2, 0:00.900"},
        {"NoLap", {}, "—", ""},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::FormFixture fx;
        MainForm& f = *fx.form;
        fx.loop.ProcessMessages();
        for (std::size_t i = 0; i < c.passes.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            const auto& [number, time, onset] = c.passes[i];
            test::RideCells(f.CurrentRide()).SetCell(0, row, number);
            test::RideCells(f.CurrentRide()).SetCell(1, row, time);
            if (onset >= 0) test::RideCells(f.CurrentRide()).SetRowValue(row, std::llround(onset * kRate));
        }
        test::RideCells(f.CurrentRide()).ResumeAt(static_cast<int>(c.passes.size()) + 1);
        f.Ui().refreshButton.Click();
        fx.loop.ProcessMessages();
        EXPECT_EQ(f.Ui().bestLapLabel.Caption(), c.caption);
        EXPECT_EQ(f.Ui().bestLapLabel.Hint(), c.hint);
    }
}

// A time the operator writes over a stamped pass is the operator's, not the sound's; a number typed
// beside it changes nothing of its onset.
TEST(ExactLaps, ATimeWrittenOverAPassHasNoOnset) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    fx.loop.ProcessMessages();
    f.Journal().SetEnabled(false);
    const Crossings track = Crossings::Random(2, 1u);
    fx.device.Stream([&track](std::int64_t n) { return track.SampleAt(n); });
    f.Ui().startButton.Click();
    fx.RunFor(
        std::chrono::duration_cast<ui::Nanos>(std::chrono::duration<double>(track.seconds.back() + 1.0)));
    ASSERT_EQ(f.CurrentRide().NextRow(), 3);
    EXPECT_EQ(f.CurrentRide().Row(1).onset, track.firstSamples[0]);
    EXPECT_EQ(f.CurrentRide().Row(2).onset, track.firstSamples[1]);
    f.Ui().passLog.UserEdit(0, 1, "5");
    f.Ui().passLog.UserEdit(1, 2, "00:00:09:00");
    EXPECT_EQ(f.CurrentRide().Row(1).onset, track.firstSamples[0]);
    EXPECT_EQ(f.CurrentRide().Row(2).onset, std::nullopt);
}

}  // namespace
}  // namespace korvane
