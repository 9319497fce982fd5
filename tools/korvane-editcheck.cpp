// korvane-editcheck: what a number typed beside a pass costs in the real window on a long pass log. For
// each log length it measures, best of N runs, in the same run:
//   - the core alone, no window: the lap table rebuilt from the passes (the reference);
//   - in the window: one key of the number, handed to the grid's model as the cell's editor hands it,
//     until the window has handled everything it caused (the rebuild, the lap table's view, the paint);
//   - in the window: a press of "Обновить", which has cost as much since long before.
// The log holds stamped passes of 30 riders, every tenth row unnumbered.
//
//     korvane-editcheck [--runs N] [ROWS...]      (5 runs; 1000 10000 100000 rows when not given)
//
// The window is offscreen unless a platform is named in QT_QPA_PLATFORM (e.g. "xcb" under Xvfb). It runs in
// a fresh temporary folder, removed afterwards.

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PrintedDialogs.h"
#include "RunFolder.h"
#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "qt/Binder.h"
#include "qt/LoopDriver.h"
#include "qt/MainWindow.h"
#include "results/LapTable.h"
#include "results/LiveLapTable.h"
#include "ride/Ride.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace {

using korvane::tools::PrintedDialogs;

constexpr int kRiders = 30;

// A stamped pass log of `rows` passes, every tenth unnumbered; the next pass goes below them.
void FillPassLog(korvane::Ride& log, int rows) {
    char time[16];
    for (int r = 1; r <= rows; ++r) {
        std::snprintf(time, sizeof time, "%02d:%02d:%02d:%02d", r / 36000 % 100, r / 600 % 60, r / 10 % 60,
                      r % 100);
        log.RestoreTyped(korvane::Ride::kNumberColumn, r,
                         r % 10 == 0 ? std::string() : std::to_string(1 + r * 7 % kRiders));
        log.RestoreStamp(r, time, std::nullopt, false);
    }
    log.RestorePosition(rows + 1, rows + 5);
}

// The best of `runs` timings of `once`, in milliseconds.
double BestMs(int runs, const std::function<void(int)>& once) {
    double best = 1e300;
    for (int k = 0; k < runs; ++k) {
        const auto start = std::chrono::steady_clock::now();
        once(k);
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double CoreRebuildMs(int rows, int runs) {
    korvane::Ride log;
    korvane::LapTable lap;
    FillPassLog(log, rows);
    korvane::LiveLapTable table(log, lap);
    table.RebuildFromPasses();
    return BestMs(runs, [&](int k) {
        log.RestoreTyped(korvane::Ride::kNumberColumn, rows / 2, std::to_string(k % 7 + 1));
        table.RebuildFromPasses();
    });
}

// Until Qt's loop has nothing left to do: the form's messages (through the driver), the views, the paints.
void Settle() {
    for (int k = 0; k < 3; ++k) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

struct WindowCosts {
    double editMs;
    double refreshMs;
};

WindowCosts WindowCostsAt(int rows, int runs) {
    using namespace korvane;
    ui::SteadyClock clock;
    ui::EventLoop loop(clock);
    PrintedDialogs dialogs;
    qt::LoopDriver driver(loop);
    audio::FakeCaptureDevice device(loop);
    MainForm form(FormEnv{loop, dialogs, device});
    loop.Dispatch([&] { form.OnCreate(); });
    qt::MainWindow window(form);
    QObject::connect(&window, &qt::MainWindow::ActionDone, &driver, &qt::LoopDriver::Rearm);
    window.show();
    driver.Serve();
    qt::Binder& binder = window.GetBinder();
    binder.Run([&] {
        FillPassLog(form.CurrentRide(), rows);
        form.Ui().refreshButton.Click();
    });
    Settle();
    QAbstractItemModel* model = window.findChild<QTableView*>(QStringLiteral("passLog"))->model();
    const QModelIndex cell = model->index(rows / 2 - 1, 0);
    WindowCosts costs{};
    costs.editMs = BestMs(runs, [&](int k) {
        model->setData(cell, QString::number(k % 7 + 1));
        Settle();
    });
    if (form.Ui().lapTable.RowCount() < 2) std::fprintf(stderr, "the lap table stayed empty\n");
    costs.refreshMs = BestMs(runs, [&](int) {
        binder.Run([&] { form.Ui().refreshButton.Click(); });
        Settle();
    });
    return costs;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(std::atoi(argv[++i]), 1);
        } else if (const int rows = std::atoi(arg.c_str()); rows >= 2) {
            lengths.push_back(rows);
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [ROWS...]\n", argv[0]);
            return 2;
        }
    }
    if (lengths.empty()) lengths = {1000, 10000, 100000};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    const korvane::tools::RunFolder folder("korvane-editcheck");
    if (!folder.Made()) return 1;

    {
        QApplication app(argc, argv);
        std::printf("a number typed beside a pass, best of %d, against the core's rebuild from the passes\n",
                    runs);
        std::printf("  %8s  %14s  %22s  %22s\n", "rows", "core rebuild", "key in the window",
                    "Обновить in window");
        for (const int rows : lengths) {
            const double core = CoreRebuildMs(rows, runs);
            const WindowCosts window = WindowCostsAt(rows, runs);
            std::printf("  %8d  %11.3f ms  %9.3f ms (%6.2f x)  %9.3f ms (%6.2f x)\n", rows, core,
                        window.editMs, window.editMs / core, window.refreshMs, window.refreshMs / core);
        }
    }

    return 0;
}
