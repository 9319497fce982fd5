#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "replay/Replay.h"
#include "replay/ReplayOptions.h"
#include "support/ClickTrack.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

// The pass times of the replay's pass log, in hundredths.
std::vector<std::int64_t> PassTimes(const std::string& out) {
    std::vector<std::int64_t> times;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line) && !line.empty())
        times.push_back(test::PassTextHundredths(line.substr(line.find('\t') + 1)));
    return times;
}

// A whole 60-minute recording (22050 Hz mono, a click every 1.5 to 20 s) re-timed from the file.
void ReplaySixtyMinutes(benchmark::State& state) {
    static test::TempDir dir;
    static const std::string wav = [] {
        const std::string path = dir.Path("sixty.wav");
        test::ClickTrack track = test::ClickTrack::Random(400, 1.5, 20.0, 60);
        track.length = test::ClickTrack::At(3600.0);
        track.clicks.erase(std::remove_if(track.clicks.begin(), track.clicks.end(),
                                          [&](std::int64_t c) { return c > track.length - 22050; }),
                           track.clicks.end());
        track.Write(path);
        return path;
    }();
    replay::ReplayOptions options;
    options.recording = wav;
    options.settings.buffer = static_cast<int>(state.range(0));
    std::size_t passes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        if (replay::RunReplay(options, out, err) != 0) state.SkipWithError(err.str().c_str());
        passes = PassTimes(out.str()).size();
    }
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["x_realtime"] =
        benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(ReplaySixtyMinutes)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// A day's ride as the recorder keeps it (FLAC, 22050 Hz mono): 100 000 passes of 400 riders, 250 laps
// each, every number typed ahead. Timed against the same recording without numbers in the same run:
// placing the passes, the lap table growing to 400 x 251 cells, may cost no more than the replay
// itself ("x_without_numbers" at most 2).
void ReplayDayWithNumbers(benchmark::State& state) {
    constexpr int kPasses = 100'000;
    constexpr int kRiders = 400;
    static test::TempDir dir;
    static const std::string flac = [] {
        const std::string path = dir.Path("day.flac");
        // Gaps of 0.6 to 1.128 s: 100 000 of them make a day; the dead time below is 0.3 s.
        test::ClickTrack::Random(kPasses, 0.6, 1.128, 24).Write(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        return path;
    }();
    static const std::string numbers = [] {
        std::string text;
        for (int pass = 0; pass < kPasses; ++pass) text += std::to_string(1 + pass % kRiders) + "\n";
        const std::string path = dir.Path("numbers.txt");
        test::TempDir::Write(path, text);
        return path;
    }();
    replay::ReplayOptions options;
    options.recording = flac;
    options.settings.rideMinutes = "1500";
    options.settings.delay = 3;
    auto run = [&](const replay::ReplayOptions& o) {
        std::ostringstream out;
        std::ostringstream err;
        const auto start = std::chrono::steady_clock::now();
        if (replay::RunReplay(o, out, err) != 0) state.SkipWithError(err.str().c_str());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (PassTimes(out.str()).size() != kPasses) state.SkipWithError("not every pass was stamped");
        return took.count();
    };
    const double withoutNumbers = run(options);
    options.numbersFile = numbers;
    double withNumbers = 0;
    for (auto _ : state) withNumbers = run(options);
    state.counters["without_numbers_s"] = withoutNumbers;
    state.counters["with_numbers_s"] = withNumbers;
    state.counters["x_without_numbers"] = withNumbers / withoutNumbers;
}

BENCHMARK(ReplayDayWithNumbers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 500 clicks at random gaps from `minGap` to `maxGap` (ms) through the replay with the window's
// settings (dead time 1.0 s): the share caught, and stamped minus true time of each caught click.
void ReplayAccuracy(benchmark::State& state) {
    const int buffer = static_cast<int>(state.range(0));
    const double minGap = static_cast<double>(state.range(1)) / 1000.0;
    const double maxGap = static_cast<double>(state.range(2)) / 1000.0;
    test::TempDir dir;
    const test::ClickTrack track = test::ClickTrack::Random(500, minGap, maxGap, 500);
    const std::string wav = dir.Path("clicks.wav");
    track.Write(wav);
    replay::ReplayOptions options;
    options.recording = wav;
    options.settings.rideMinutes = "600";
    options.settings.buffer = buffer;
    std::vector<std::int64_t> stamps;
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        if (replay::RunReplay(options, out, err) != 0) state.SkipWithError(err.str().c_str());
        stamps = PassTimes(out.str());
    }
    // Each stamp belongs to the latest click at or before it (the clicks are further apart than any lag).
    std::vector<double> lags;
    std::size_t caught = 0;
    std::size_t next = 0;
    for (const std::int64_t stamp : stamps) {
        const double at = static_cast<double>(stamp) / 100.0;
        while (next + 1 < track.clicks.size() &&
               static_cast<double>(track.clicks[next + 1]) / test::ClickTrack::kRate <= at + 0.03)
            ++next;
        lags.push_back((at - static_cast<double>(track.clicks[next]) / test::ClickTrack::kRate) * 1000.0);
        ++caught;
    }
    double sum = 0;
    for (const double l : lags) sum += l;
    state.counters["caught_pct"] =
        100.0 * static_cast<double>(caught) / static_cast<double>(track.clicks.size());
    state.counters["lag_mean_ms"] = lags.empty() ? 0 : sum / static_cast<double>(lags.size());
    state.counters["lag_min_ms"] = lags.empty() ? 0 : *std::min_element(lags.begin(), lags.end());
    state.counters["lag_max_ms"] = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
    // One buffer period, one detector tick and 16 ms.
    state.counters["bound_ms"] = (buffer * 500 + 100) * 1000.0 / 22050.0 + 100.0 + 16.0;
}

// Gaps safely above the dead time (1.1 s between registrations, plus a buffer and a tick), and gaps
// just above the dead time itself.
BENCHMARK(ReplayAccuracy)
    ->Args({0, 1500, 6000})
    ->Args({10, 1500, 6000})
    ->Args({0, 1000, 1500})
    ->Args({10, 1000, 1500})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
