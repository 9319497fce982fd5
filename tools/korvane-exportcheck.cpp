// korvane-exportcheck: whether an export holds a long ride up. A ride runs on the real-time loop (no
// window; the pages that export are made, not shown) with the lap table of a 24-hour ride: 150 riders,
// 250 laps each (as many as the workbook's sheet holds). Each export of the program is made while it runs
// (the results PDF, the text file, the workbook, both CSV files of the results, the start list), and the
// detector tick's worst lateness meanwhile (how long after its deadline a tick was served) is given as a
// ratio to the worst lateness of the same ride without an export, measured first in the same run. Each export
// is made twice: built on the loop thread itself, as the loop would without a worker, and on the export
// worker's thread, as the program does. (The window offers the text file and the workbook only once
// the ride is stopped; they are made here all the same, for their figures.)
//
//     korvane-exportcheck [riders laps]      (150 250 when not given)
//
// It runs in a fresh temporary folder (settings, rides and the files go there and are removed).

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PrintedDialogs.h"
#include "RunFolder.h"
#include "app/ExportJobs.h"
#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "qt/RidersPage.h"
#include "qt/StatisticsPage.h"
#include "race/TimeText.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"
#include "ui/SaveDialog.h"

namespace {

using korvane::ui::Nanos;
using namespace std::chrono_literals;

// Saves every file under its dialog's name in the working folder; counts the boxes instead of
// printing the success of each save.
class AnsweringDialogs : public korvane::tools::PrintedDialogs {
  public:
    void ShowMessage(const std::string&, const std::string&) override { ++messages; }
    std::optional<std::string> AskSaveFileName(const korvane::ui::SaveDialog& dialog) override {
        return dialog.Name();
    }
    int messages = 0;
};

// The worst lateness of a timer's ticks since the last Reset: its deadlines follow one grid and every
// tick is served, so the k-th tick served is the k-th deadline's.
class TickLateness {
  public:
    TickLateness(korvane::ui::Timer& timer, korvane::ui::Clock& clock) : timer_(timer), clock_(clock) {
        next_ = timer.NextDeadline();
        auto handler = std::move(timer.OnTimer);
        timer.OnTimer = [this, handler] {
            worst_ = std::max(worst_, clock_.Now() - next_);
            next_ += timer_.Interval();
            handler();
        };
    }
    void Reset() { worst_ = Nanos(0); }
    double WorstMs() const { return std::chrono::duration<double, std::milli>(worst_).count(); }

  private:
    korvane::ui::Timer& timer_;
    korvane::ui::Clock& clock_;
    Nanos next_{0};
    Nanos worst_{0};
};

void RunLoop(korvane::ui::EventLoop& loop, Nanos span, const std::function<bool()>& done = {}) {
    const Nanos end = loop.Now() + span;
    while (loop.Now() < end && !(done && done())) loop.WaitAndProcess(end);
}

// A 24-hour ride's lap table: rider i laps in 240 s plus i seconds; named riders.
void FillRide(korvane::MainForm& form, int riders, int laps) {
    korvane::StartList list;
    korvane::LapTable& grid = form.Laps();
    grid.SetColCount(laps + 1);
    grid.SetRowCount(riders + 1);
    grid.SetCell(0, 0, "Участник №");
    for (int k = 1; k <= laps; ++k) grid.SetCell(k, 0, "Круг " + std::to_string(k));
    for (int i = 0; i < riders; ++i) {
        const std::string number = std::to_string(10 + i);
        grid.SetCell(0, i + 1, number);
        for (int k = 1; k <= laps; ++k)
            grid.SetCell(k, i + 1, korvane::FormatPassTime(k * (24000 + 100 * i)));
        list.Set({number, "Участник Номер" + std::to_string(i), "Команда " + std::to_string(i % 5)});
    }
    form.SetStartList(list, false);
}

struct Export {
    const char* name;
    std::function<void()> start;
};

}  // namespace

int main(int argc, char** argv) {
    int riders = 150;
    int laps = 250;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--help") {
        std::printf(
            "usage: %s [riders laps]   (150 250 when not given)\n"
            "The detector tick's worst lateness while each export of a long ride is made, built on\n"
            "the loop and on the export worker, against the same ride without an export.\n",
            argv[0]);
        return 0;
    }
    if (args.size() == 2) {
        riders = std::atoi(args[0].c_str());
        laps = std::atoi(args[1].c_str());
    }
    if ((args.size() != 0 && args.size() != 2) || riders <= 0 || laps <= 0 || riders > 10000 ||
        laps > 10000) {
        std::fprintf(stderr, "usage: %s [riders laps]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const korvane::tools::RunFolder folder("korvane-exportcheck");
    if (!folder.Made()) return 1;

    int status = 0;
    {
        using namespace korvane;
        QApplication app(argc, argv);
        ui::SteadyClock clock;
        ui::EventLoop loop(clock);
        AnsweringDialogs dialogs;
        audio::FakeCaptureDevice device(loop);
        device.StreamBlocks(
            [](std::int64_t, std::span<std::int16_t> into) { std::fill(into.begin(), into.end(), 0); });
        MainForm form(FormEnv{loop, dialogs, device});
        loop.Dispatch([&] { form.OnCreate(); });
        StatisticsPage statistics;
        statistics.Follow(form);
        RidersPage ridersPage(form);
        loop.Dispatch([&] {
            form.Ui().rideLengthEdit.SetText("1440");
            form.Ui().startButton.Click();
        });
        loop.Dispatch([&] { FillRide(form, riders, laps); });
        // The standings of the filled table recomputed and drawn before anything is measured.
        RunLoop(loop, 2s);
        TickLateness lateness(form.Ui().detectorTick, clock);

        lateness.Reset();
        RunLoop(loop, 3s);
        const double reference = lateness.WorstMs();

        auto click = [&](QPushButton* button, int action) {
            return [&loop, button, action] {
                loop.Dispatch([&] {
                    if (action < 0) {
                        button->click();
                    } else {
                        button->menu()->actions().at(action)->trigger();
                    }
                });
            };
        };
        const std::vector<Export> exports = {
            {"results PDF", click(statistics.PdfButton(), -1)},
            {"text file", [&] { loop.Dispatch([&] { form.Ui().saveTextButton.Click(); }); }},
            {"workbook", [&] { loop.Dispatch([&] { form.Ui().saveWorkbookButton.Click(); }); }},
            {"standings CSV", click(statistics.CsvButton(), 0)},
            {"lap table CSV", click(statistics.CsvButton(), 1)},
            {"start list CSV", click(ridersPage.findChild<QPushButton*>("RidersExportButton"), -1)},
        };
        std::printf("a ride of %d riders, %d laps each (%d passes): the detector tick's worst lateness\n",
                    riders, laps, riders * laps);
        std::printf("  %-16s %10.2f ms (reference)\n", "no export", reference);
        std::printf("  %-16s %22s %22s %9s\n", "export", "built on the loop", "on the worker", "build time");
        for (const Export& e : exports) {
            double worst[2] = {0, 0};
            double took = 0;
            for (int threaded = 0; threaded < 2; ++threaded) {
                if (threaded) {
                    form.Exports().SetWorker(std::make_unique<ThreadExportWorker>());
                } else {
                    form.Exports().SetWorker(std::make_unique<InlineExportWorker>());
                }
                const int before = dialogs.messages;
                RunLoop(loop, 300ms);
                lateness.Reset();
                const Nanos started = clock.Now();
                e.start();
                RunLoop(loop, 60s, [&] { return !form.Exports().Busy(); });
                if (!threaded)
                    took = std::chrono::duration<double, std::milli>(clock.Now() - started).count();
                RunLoop(loop, 200ms);
                worst[threaded] = lateness.WorstMs();
                if (dialogs.messages != before + 1) {
                    std::fprintf(stderr, "korvane-exportcheck: the %s was not saved\n", e.name);
                    status = 1;
                }
            }
            std::printf("  %-16s %9.2f ms %8.1f x %9.2f ms %8.1f x %7.0f ms\n", e.name, worst[0],
                        worst[0] / reference, worst[1], worst[1] / reference, took);
        }
        loop.Dispatch([&] { form.Ui().stopButton.Click(); });
    }
    return status;
}
