// A ride timed on the fake sound device in real time, its live results served as the window serves
// them: the browser test, the bad-request table and the load benchmark run against it. It prints one
// line per event on standard output:
//   listening PORT
//   pass ROW NUMBER TIME WALL_MS ERROR_MS   a pass stamped: its pass-log row, rider, time text, the
//                                           real time of the stamp (ms since the epoch) and how far
//                                           the stamped time lies from when the sensor clicked
//   done PASSES CPU_MS WALL_MS PEAK_KB      the ride's end: the passes stamped, the program's CPU time
//                                           and real time since it started, its peak memory
//   window JSON                             the statistics table as the window shows it whenever the
//                                           standings change: {"header", "rows", "best": [row, lap]}
// The clicks come at --first-pass and every --pass-every milliseconds, or at the moments of --pass-at
// "4500,5200,..." (which sets --passes). Riders' names come with --names "12=Иван Петров,7=...". It
// reads commands on standard input:
// "pause MS" stops serving for MS milliseconds.
#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "qt/LoopDriver.h"
#include "qt/StandingsModel.h"
#include "qt/WebServer.h"
#include "results/Standings.h"
#include "ride/StartList.h"
#include "support/FakeDialogs.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace {

using namespace korvane;

constexpr std::int16_t kLoud = 20000;
constexpr std::int64_t kClickSamples = 60;
constexpr std::int64_t kSampleRate = 22050;

struct Options {
    int passEveryMs = 1500;
    int firstPassMs = 1200;
    int passes = 6;
    // The moments of the clicks from Start; empty: at firstPassMs and every passEveryMs.
    std::vector<std::int64_t> passAtMs;
    int lingerMs = 1500;
    QStringList riders = {QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("Ж5")};
    // NUMBER=NAME pairs of the start list; none by default.
    QStringList names;
    QString address = QStringLiteral("127.0.0.1");
    int port = 0;
    WebLimits limits;
};

Options ParseOptions(const QStringList& args) {
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == "--pass-every")
            o.passEveryMs = value.toInt();
        else if (key == "--first-pass")
            o.firstPassMs = value.toInt();
        else if (key == "--passes")
            o.passes = value.toInt();
        else if (key == "--linger")
            o.lingerMs = value.toInt();
        else if (key == "--pass-at") {
            for (const QString& ms : value.split(QLatin1Char(','))) o.passAtMs.push_back(ms.toLongLong());
        } else if (key == "--riders")
            o.riders = value.split(QLatin1Char(','));
        else if (key == "--names")
            o.names = value.split(QLatin1Char(','));
        else if (key == "--address")
            o.address = value;
        else if (key == "--port")
            o.port = value.toInt();
        else if (key == "--request-ms")
            o.limits.requestTime = std::chrono::milliseconds(value.toInt());
        else if (key == "--per-address")
            o.limits.connectionsPerAddress = value.toInt();
        else if (key == "--connections")
            o.limits.connections = value.toInt();
        else if (key == "--newcomers")
            o.limits.newcomers = value.toInt();
        else {
            std::cerr << "unknown option " << key.toStdString() << "\n";
            std::exit(2);
        }
    }
    if (o.passAtMs.empty()) {
        for (int k = 0; k < o.passes; ++k)
            o.passAtMs.push_back(o.firstPassMs + std::int64_t{k} * o.passEveryMs);
    }
    o.passes = static_cast<int>(o.passAtMs.size());
    return o;
}

void Say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::int64_t startedMs = WallMs();
    QCoreApplication app(argc, argv);
    const Options options = ParseOptions(QCoreApplication::arguments());

    ui::SteadyClock clock;
    ui::EventLoop loop(clock);
    test::FakeDialogs dialogs;
    qt::LoopDriver driver(loop);
    audio::FakeCaptureDevice device(loop);
    MainForm form(FormEnv{loop, dialogs, device});
    loop.SetErrorSink([](const std::string& text) { std::cerr << "error: " << text << "\n"; });
    loop.Dispatch([&] { form.SetUpWindow(); });
    // A pass every half second must not fall into the dead time of the one before.
    form.Ui().deadTimeSlider.SetPosition(1);

    // The sensor clicks at fixed moments after Start, counted in samples as a sound card counts them.
    std::vector<std::int64_t> clicks;
    for (const std::int64_t ms : options.passAtMs) clicks.push_back(ms * kSampleRate / 1000);
    device.Stream([&clicks](std::int64_t sample) -> std::int16_t {
        for (const std::int64_t at : clicks)
            if (sample >= at && sample < at + kClickSamples) return kLoud;
        return 0;
    });
    if (!options.names.isEmpty()) {
        StartList list;
        for (const QString& pair : options.names) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            list.Set({pair.left(equals).toStdString(), pair.mid(equals + 1).toStdString(), {}});
        }
        loop.Dispatch([&form, list] { form.SetStartList(list, false); });
    }
    // The operator has typed the riders' numbers in advance, in the order they will cross.
    for (int row = 1; row <= options.passes; ++row)
        form.Ui().passLog.UserEdit(0, row, options.riders[(row - 1) % options.riders.size()].toStdString());

    int stamped = 0;
    form.Ui().passLog.CellChanged.Connect([&](int col, int row) {
        if (col != 1 || form.Ui().passLog.Cell(1, row).empty()) return;
        const std::string time = form.Ui().passLog.Cell(1, row);
        const std::int64_t clicked = options.passAtMs[static_cast<std::size_t>(row - 1)];
        const std::int64_t error = ParsePassTime(time).value_or(0) * 10 - clicked;
        ++stamped;
        Say("pass " + std::to_string(row) + " " + form.Ui().passLog.Cell(0, row) + " " + time + " " +
            std::to_string(WallMs()) + " " + std::to_string(error));
    });

    // The statistics table as the window's page shows it, told whenever the standings change.
    StandingsModel table;
    form.StandingsChanged().Connect([&] {
        table.SetNamed(!form.Riders().Empty());
        table.SetStandings(form.CurrentStandings());
        QJsonArray header;
        for (int col = 0; col < table.columnCount(); ++col)
            header.append(table.headerData(col, Qt::Horizontal)
                              .toString()
                              .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        QJsonArray rows;
        QJsonArray best;
        for (int row = 0; row < table.rowCount(); ++row) {
            QJsonArray cells;
            for (int col = 0; col < table.columnCount(); ++col)
                cells.append(table.index(row, col).data().toString());
            rows.append(cells);
            const QModelIndex bestLap = table.index(row, table.BestLapColumn());
            // The marked cell's tip names its lap: "Лучший круг заезда: круг 2".
            if (bestLap.data(Qt::BackgroundRole).isValid())
                best = {row, bestLap.data(Qt::ToolTipRole).toString().section(QLatin1Char(' '), -1).toInt()};
        }
        const QJsonObject shown{{"header", header}, {"rows", rows}, {"best", best}};
        Say("window " + QJsonDocument(shown).toJson(QJsonDocument::Compact).toStdString());
    });

    qt::WebService service(form.Live(), options.limits);
    auto serve = [&] {
        const QString error = service.Start(options.address, static_cast<quint16>(options.port));
        if (!error.isEmpty()) {
            std::cerr << error.toStdString() << "\n";
            std::exit(1);
        }
        loop.Dispatch([&] { form.PublishLiveResults(true); });
    };
    serve();
    const quint16 port = service.Port();
    Say("listening " + std::to_string(port));

    // "pause MS": the server stops and comes back on the same port, as an operator's off and on.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        buffer[n] = 0;
        int ms = 0;
        if (std::sscanf(buffer, "pause %d", &ms) == 1) {
            service.Stop();
            QTimer::singleShot(ms, [&] {
                const QString error = service.Start(options.address, port);
                if (!error.isEmpty()) std::cerr << error.toStdString() << "\n";
                loop.Dispatch([&] { form.PublishLiveResults(true); });
                Say("serving");
            });
        }
    });

    loop.Dispatch([&] { form.Ui().startButton.Click(); });
    driver.Serve();
    const int rideMs =
        static_cast<int>(options.passAtMs.empty() ? 0 : options.passAtMs.back()) + options.lingerMs;
    QTimer::singleShot(rideMs, [&, startedMs] {
        loop.Dispatch([&] { form.Ui().stopButton.Click(); });
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& t) { return std::int64_t{t.tv_sec} * 1000 + t.tv_usec / 1000; };
        Say("done " + std::to_string(stamped) + " " +
            std::to_string(ms(usage.ru_utime) + ms(usage.ru_stime)) + " " +
            std::to_string(WallMs() - startedMs) + " " + std::to_string(usage.ru_maxrss));
        QCoreApplication::quit();
    });
    const int status = QCoreApplication::exec();
    service.Stop();
    return status;
}
