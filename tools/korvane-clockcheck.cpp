// korvane-clockcheck: runs the form's race clock on the real-time loop for a number of seconds and
// reports how well it kept time: the time its counters show against the monotonic clock, how late the
// counting tick was served, how often the loop woke up and how much processor time the run took.
//
//     korvane-clockcheck [seconds]      (120 when not given)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "PrintedDialogs.h"
#include "ProcessCost.h"
#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"

namespace {

using korvane::ui::Nanos;
using namespace std::chrono_literals;

using korvane::tools::PrintedDialogs;

double Ms(Nanos d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One interval before the timer's next deadline. Inside the tick's handler that is when the
// running tick was due, which relies on the next deadline being set already; just after the timer
// starts it is the moment counting began. A next deadline of 300 ms with a 100 ms interval gives
// 200 ms.
Nanos DueAt(const korvane::ui::Timer& t) {
    return t.NextDeadline() - t.Interval();
}

}  // namespace

// Wraps the form's two tick handlers with measurements, presses start, serves the loop until the
// time is up and prints the figures. The ride length is set to the whole minutes plus one, 3 for
// 120 seconds, to exceed the run. Bad arguments return 2; a finished run returns 0 even when the
// goals are missed.
int main(int argc, char** argv) {
    int seconds = 120;
    // atoi yields 0 for text without a leading number, so that ends in the usage line just as zero
    // or a negative count does.
    if (argc > 2 || (argc == 2 && (seconds = std::atoi(argv[1])) <= 0)) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }

    korvane::ui::SteadyClock clock;
    korvane::ui::EventLoop loop(clock);
    PrintedDialogs dialogs;
    korvane::audio::FakeCaptureDevice device(loop);
    korvane::MainForm form(korvane::FormEnv{loop, dialogs, device});
    // The window is not created: no settings file is read or written, only the clock runs.
    form.Ui().rideLengthEdit.SetText(std::to_string(seconds / 60 + 1));

    std::int64_t countingTicks = 0;
    Nanos latenessMax{0};
    Nanos latenessSum{0};
    std::int64_t lateOverMs = 0;
    // The form's own handler is copied before being replaced, and the wrapper calls it last, so
    // lateness is taken before the counting work adds to it.
    auto count = form.Ui().countingTick.OnTimer;
    form.Ui().countingTick.OnTimer = [&, count] {
        const Nanos late = clock.Now() - DueAt(form.Ui().countingTick);
        latenessMax = std::max(latenessMax, late);
        latenessSum += late;
        if (late > 1ms) ++lateOverMs;
        ++countingTicks;
        count();
    };

    // Captured by reference below, since its real value is known only after the start button is
    // pressed.
    Nanos start{0};
    double worstSecondDriftMs = 0;
    int secondsShown = 0;
    auto second = form.Ui().secondTick.OnTimer;
    form.Ui().secondTick.OnTimer = [&, second] {
        // The form's handler goes first so that the counters read next already include this
        // second.
        second();
        const korvane::RaceClock::Counters& c = form.Clock().State();
        const double counted = c.elapsedHour * 3600.0 + c.elapsedMin * 60.0 + c.elapsedSec;
        const double drift = counted * 1000.0 - Ms(clock.Now() - start);
        // Magnitudes are compared but the sign is kept: -3 ms replaces +2 ms. Positive means the
        // race clock is ahead.
        if (std::abs(drift) > std::abs(worstSecondDriftMs)) worstSecondDriftMs = drift;
        ++secondsShown;
    };

    const korvane::tools::CostMeter cost;
    form.Ui().startButton.Click();
    // Taken from the timer rather than from the clock, so time spent in the rest of the click does
    // not show up as drift.
    start = DueAt(form.Ui().countingTick);
    const Nanos end = start + std::chrono::seconds(seconds);
    std::int64_t wakeups = 0;
    while (clock.Now() < end) {
        loop.WaitAndProcess(end);
        ++wakeups;
    }
    // Read again instead of using `end`, because the last pass through the loop may finish later
    // than that.
    const Nanos stopped = clock.Now();
    const korvane::tools::Cost spent = cost.Done();

    const korvane::RaceClock::Counters& c = form.Clock().State();
    const double countedS =
        c.elapsedHour * 3600.0 + c.elapsedMin * 60.0 + c.elapsedSec + c.hundredths / 100.0;
    const double steadyS = std::chrono::duration<double>(stopped - start).count();
    const double driftMs = (countedS - steadyS) * 1000.0;
    // Processor seconds per real second: 0.5 % becomes 0.005, printed below as 5 ms per second of
    // ride.
    const double cpuPerSecond = spent.cpuPercent / 100.0;

    std::printf("race clock on the real-time loop for %d s\n", seconds);
    std::printf("  counted elapsed:  %.4f s (%s%s)\n", countedS, form.Ui().elapsedLabel.Caption().c_str(),
                form.Ui().elapsedHundredthsLabel.Caption().c_str());
    std::printf("  steady elapsed:   %.4f s\n", steadyS);
    // The drift relative to the run's length: -12 ms over 120 s is -100 ppm.
    std::printf("  drift:            %+.3f ms (%+.1f ppm)\n", driftMs, driftMs / 1000.0 / steadyS * 1e6);
    std::printf("  worst drift at a one-second tick: %+.3f ms over %d ticks\n", worstSecondDriftMs,
                secondsShown);
    std::printf("  counting ticks:   %lld (%.3f per second)\n", static_cast<long long>(countingTicks),
                countingTicks / steadyS);
    std::printf("  counting tick lateness: largest %.3f ms, mean %.3f ms, %lld over 1 ms\n", Ms(latenessMax),
                countingTicks ? Ms(latenessSum) / countingTicks : 0.0, static_cast<long long>(lateOverMs));
    std::printf("  loop wake-ups:    %.1f per second\n", wakeups / steadyS);
    std::printf("  CPU:              %.3f ms per second of ride (%.3f %% of a core)\n", cpuPerSecond * 1000.0,
                cpuPerSecond * 100.0);
    // Both the final drift and the worst one at a one-second tick must stay under the limit, in
    // either direction.
    const bool goals =
        std::abs(driftMs) < 15.625 && std::abs(worstSecondDriftMs) < 15.625 && cpuPerSecond < 0.01;
    std::printf("  goals (|drift| < 15.625 ms, CPU < 1 %%): %s\n", goals ? "met" : "MISSED");
    return 0;
}
