#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/HitCounters.h"
#include "audio/InputMeter.h"

namespace korvane {
namespace {

// One second of sound with a click in it, in the ride's smallest buffers: what the page's meter adds to
// a ride against what the race meter costs already (compare the two figures of one run).
std::vector<std::int16_t> OneSecond() {
    std::vector<std::int16_t> sound(22000);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::int16_t>(i % 7000 < 60 ? -20000 : (i * 37) % 2000);
    return sound;
}

void RaceMeterSecond(benchmark::State& state) {
    const std::vector<std::int16_t> sound = OneSecond();
    HitCounters heard;
    for (auto _ : state) {
        for (std::size_t at = 0; at < sound.size(); at += 100)
            heard.Meter(std::span<const std::int16_t>(sound).subspan(at, 100), 80);
        benchmark::DoNotOptimize(heard.HitCount());
    }
}

void InputMeterSecond(benchmark::State& state) {
    const std::vector<std::int16_t> sound = OneSecond();
    audio::InputMeter meter;
    for (auto _ : state) {
        for (std::size_t at = 0; at < sound.size(); at += 100)
            meter.Feed(std::span<const std::int16_t>(sound).subspan(at, 100), 80);
        benchmark::DoNotOptimize(meter.Sounds());
        // The page reads the level at most 30 times a second.
        for (int redraw = 0; redraw < 30; ++redraw) benchmark::DoNotOptimize(meter.Level());
    }
}

BENCHMARK(RaceMeterSecond)->Unit(benchmark::kMicrosecond);
BENCHMARK(InputMeterSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
