/*
 * Measures how much real time the main form needs to carry a ride through in simulated time, with
 * the form's construction and teardown counted in each iteration.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "support/FormFixture.h"

namespace korvane {
namespace {

// A whole ride in simulated time: every counting, one-second, display and detector tick served.
void SimulatedRide(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        f.Ui().rideLengthEdit.SetText(std::to_string(minutes));
        f.Ui().startButton.Click();
        // The extra minute bounds the wait: a 60-minute ride gets 61 simulated minutes to switch
        // off its one-second tick.
        fx.loop.RunUntil([&] { return !f.Ui().secondTick.Enabled(); }, std::chrono::minutes(minutes + 1));
        if (f.Ui().elapsedLabel.Caption() != "01:00:00" && minutes == 60)
            state.SkipWithError("the ride did not end at 01:00:00");
        benchmark::DoNotOptimize(f.Clock().State().elapsedHour);
    }
    state.SetLabel(std::to_string(minutes) + " min ride");
}

BENCHMARK(SimulatedRide)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
