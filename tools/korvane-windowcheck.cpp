// korvane-windowcheck: what the real window costs. Starts the main window (offscreen unless a platform
// is named in QT_QPA_PLATFORM, e.g. "xcb" under Xvfb), fed by a fake sound source in real time at the
// smallest buffer with a click every 2 s, and measures, for N seconds each:
//   - the idle window, Autostart off;
//   - a ride running in the window;
//   - the same ride with the window minimized (nobody sees it: it should cost what the clock costs);
//   - that ride's sound, detection, journal and recording with no window at all (what is left when
//     nothing is shown);
//   - in the same run, the race clock alone on the loop with no window (as korvane-clockcheck does),
//     the reference the window's figures are given against (the machine may be shared and noisy).
// For each: the process's CPU per second (as % of one core) and the main thread's wake-ups per second
// (its voluntary context switches: every time it went to sleep and was woken).
//
//     korvane-windowcheck [--paints] [seconds]      (10 when not given)
//
// With --paints it also counts what repaints during the ride, by widget (the counting itself costs
// CPU, so the figures of such a run are not the ones to compare).
// It runs in a fresh temporary folder (settings and rides go there and are removed afterwards).
// To see where the time goes: perf record -g -- korvane-windowcheck 10 (perf is in Debian's linux-perf),
// or valgrind --tool=callgrind on a short run: under callgrind the ride and the headless clock are each
// written as a part of their own ("ride", "clock"), so their instruction counts compare directly.

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include "PrintedDialogs.h"
#include "ProcessCost.h"
#include "RunFolder.h"
#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "qt/Binder.h"
#include "qt/LoopDriver.h"
#include "qt/MainWindow.h"
#include "store/RideRecorder.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"

namespace {

using korvane::ui::Nanos;
using namespace std::chrono_literals;

using korvane::tools::PrintedDialogs;

using korvane::tools::Cost;
using korvane::tools::CostMeter;

// A click of 5 ms every 2 s on silence, at 22050 samples a second.
constexpr std::int64_t kClickPeriod = 44100;
std::int16_t ClickEveryTwoSeconds(std::int64_t n) {
    const std::int64_t inPeriod = n % kClickPeriod;
    if (inPeriod >= 110) return 0;
    return (inPeriod / 4) % 2 ? 24000 : -24000;
}

// The clicks copied from one period worked out beforehand: a sound card's driver copies what it
// captured, and a call per sample would be the measurement's own cost counted as the window's.
class CopiedClicks {
  public:
    CopiedClicks() : period_(kClickPeriod) {
        for (std::int64_t n = 0; n < kClickPeriod; ++n)
            period_[static_cast<std::size_t>(n)] = ClickEveryTwoSeconds(n);
    }
    void operator()(std::int64_t first, std::span<std::int16_t> into) const {
        auto at = static_cast<std::size_t>(first % kClickPeriod);
        for (std::size_t done = 0; done < into.size();) {
            const std::size_t run = std::min(into.size() - done, period_.size() - at);
            std::copy_n(period_.begin() + static_cast<std::ptrdiff_t>(at), run,
                        into.begin() + static_cast<std::ptrdiff_t>(done));
            done += run;
            at = 0;
        }
    }

  private:
    std::vector<std::int16_t> period_;
};

// The clock alone on the real-time loop, no window, no sound: the reference. With `sound`, the ride the
// window runs without the window: the same sound, its passes detected, journaled and recorded, which is
// what a window nobody sees should cost.
Cost HeadlessClock(int seconds, bool sound) {
    korvane::ui::SteadyClock clock;
    korvane::ui::EventLoop loop(clock);
    PrintedDialogs dialogs;
    korvane::audio::FakeCaptureDevice device(loop);
    if (sound) device.StreamBlocks(CopiedClicks());
    korvane::MainForm form(korvane::FormEnv{loop, dialogs, device});
    if (sound) {
        loop.Dispatch([&] { form.OnCreate(); });
        loop.Dispatch([&] { form.Ui().bufferSlider.SetPosition(0); });
    }
    form.Ui().rideLengthEdit.SetText(std::to_string(seconds / 60 + 1));
    loop.ProcessMessages();
    const CostMeter measure;
    loop.Dispatch([&] { form.Ui().startButton.Click(); });
    CALLGRIND_ZERO_STATS;
    const Nanos end = clock.Now() + std::chrono::seconds(seconds);
    while (clock.Now() < end) loop.WaitAndProcess(end);
    CALLGRIND_DUMP_STATS_AT(sound ? "sound" : "clock");
    const Cost figures = measure.Done();
    loop.Dispatch([&] { form.Ui().stopButton.Click(); });
    loop.ProcessMessages();
    return figures;
}

// Runs Qt's loop (and so the form's, through the driver) for `seconds` of real time.
void RunFor(int seconds) {
    QEventLoop wait;
    QTimer::singleShot(std::chrono::seconds(seconds), Qt::PreciseTimer, &wait, &QEventLoop::quit);
    wait.exec();
}

// Counts the paints of every widget while it is installed: what repaints during a ride, and how often.
class PaintCensus : public QObject {
  public:
    explicit PaintCensus(QApplication& app) : app_(app) { app_.installEventFilter(this); }
    ~PaintCensus() override { app_.removeEventFilter(this); }
    void PrintPerSecond(double seconds) const {
        std::vector<std::pair<int, QString>> byCount;
        for (auto it = paints_.cbegin(); it != paints_.cend(); ++it)
            byCount.emplace_back(it.value(), it.key());
        std::sort(byCount.begin(), byCount.end(), std::greater<>());
        std::printf("paints per second of ride, by widget:\n");
        for (const auto& [count, name] : byCount)
            std::printf("  %8.1f  %s\n", count / seconds, name.toUtf8().constData());
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = watched->objectName();
            ++paints_[QString::fromLatin1(watched->metaObject()->className()) +
                      (name.isEmpty() ? QString() : QStringLiteral(" ") + name)];
        }
        return false;
    }

  private:
    QApplication& app_;
    QHash<QString, int> paints_;
};

void Print(const char* what, const Cost& f, const Cost& reference) {
    std::printf(
        "  %-34s CPU %7.3f %% of a core (%6.2f x clock; kernel %6.3f %%)   wake-ups %7.1f /s (%6.2f x "
        "clock)\n",
        what, f.cpuPercent, f.cpuPercent / reference.cpuPercent, f.systemPercent, f.wakeupsPerSecond,
        f.wakeupsPerSecond / reference.wakeupsPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool paints = !args.empty() && args.front() == "--paints";
    if (paints) args.erase(args.begin());
    if (args.size() == 1 && args[0] == "--help") {
        std::printf(
            "usage: %s [--paints] [seconds]   (10 when not given)\n"
            "The main window (offscreen, or QT_QPA_PLATFORM=xcb under Xvfb) on a fake sound source in real\n"
            "time, smallest buffer, a click every 2 s: CPU and main-thread wake-ups per second, idle with\n"
            "Autostart off, with a ride running and with the window minimized during the ride, against the\n"
            "headless race clock in the same run.\n"
            "--paints: also the paints per second of each widget during the ride (which costs CPU).\n"
            "Profile: perf record -g (Debian's linux-perf) or valgrind --tool=callgrind (valgrind).\n",
            argv[0]);
        return 0;
    }
    if (args.size() > 1 || (args.size() == 1 && (seconds = std::atoi(args[0].c_str())) <= 0)) {
        std::fprintf(stderr, "usage: %s [--paints] [seconds]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    const korvane::tools::RunFolder folder("korvane-windowcheck");
    if (!folder.Made()) return 1;

    Cost idle;
    Cost riding;
    Cost minimized;
    {
        using namespace korvane;
        QApplication app(argc, argv);
        ui::SteadyClock clock;
        ui::EventLoop loop(clock);
        PrintedDialogs dialogs;
        qt::LoopDriver driver(loop);
        audio::FakeCaptureDevice device(loop);
        device.StreamBlocks(CopiedClicks());

        MainForm form(FormEnv{loop, dialogs, device});
        loop.Dispatch([&] { form.OnCreate(); });
        qt::MainWindow window(form);
        QObject::connect(&window, &qt::MainWindow::ActionDone, &driver, &qt::LoopDriver::Rearm);
        window.show();
        driver.Serve();
        window.GetBinder().Run([&] {
            form.Ui().bufferSlider.SetPosition(0);
            // Long enough for the ride in sight and the ride minimized.
            form.Ui().rideLengthEdit.SetText(std::to_string((2 * seconds + 2) / 60 + 1));
        });
        // Settled first: the window's first paints are not what an idle window costs.
        RunFor(1);

        {
            const CostMeter measure;
            RunFor(seconds);
            idle = measure.Done();
        }
        window.GetBinder().Run([&] { form.Ui().startButton.Click(); });
        {
            std::optional<PaintCensus> census;
            if (paints) census.emplace(app);
            const RideRecorder* recorder = form.Journal().Recorder();
            const std::uint64_t wakesBefore = recorder ? recorder->WriterWakes() : 0;
            const CostMeter measure;
            CALLGRIND_ZERO_STATS;
            RunFor(seconds);
            CALLGRIND_DUMP_STATS_AT("ride");
            riding = measure.Done();
            if (census) census->PrintPerSecond(riding.seconds);
            // The recording's writer is a thread of its own: its wake-ups are not the main thread's.
            if (recorder && recorder == form.Journal().Recorder())
                std::printf("recording's writer: %.1f wake-ups/s during the ride\n",
                            static_cast<double>(recorder->WriterWakes() - wakesBefore) / riding.seconds);
        }
        window.showMinimized();
        RunFor(1);
        {
            const CostMeter measure;
            RunFor(seconds);
            minimized = measure.Done();
        }
        window.showNormal();
        window.GetBinder().Run([&] { form.Ui().stopButton.Click(); });
        std::printf("window ride: %s%s on the clock, %d buffers delivered, %d passes logged\n",
                    form.Ui().elapsedLabel.Caption().c_str(),
                    form.Ui().elapsedHundredthsLabel.Caption().c_str(), device.Delivered(),
                    form.CurrentRide().NextRow() - 1);
    }
    const Cost clock = HeadlessClock(seconds, false);
    const Cost sound = HeadlessClock(seconds, true);

    std::printf("the window against the headless race clock, %d s each\n", seconds);
    Print("headless clock (reference)", clock, clock);
    Print("window idle, Autostart off", idle, clock);
    Print("window, ride running, click / 2 s", riding, clock);
    Print("window minimized, ride running", minimized, clock);
    Print("the same ride, no window", sound, clock);
    std::printf("  minimized window against the same ride with no window: CPU %.2f x, wake-ups %.2f x\n",
                minimized.cpuPercent / sound.cpuPercent, minimized.wakeupsPerSecond / sound.wakeupsPerSecond);
    const bool goals = riding.cpuPercent <= 1.5 && riding.cpuPercent <= 3 * clock.cpuPercent &&
                       idle.wakeupsPerSecond <= 2 && idle.cpuPercent < 0.1;
    std::printf("  goals (ride <= 1.5 %% and <= 3 x clock; idle <= 2 wake-ups/s and < 0.1 %%): %s\n",
                goals ? "met" : "MISSED");
    return 0;
}
