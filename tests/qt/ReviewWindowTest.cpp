#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

#include <QPushButton>

#include <sndfile.h>

#include "app/MainForm.h"
#include "app/RideReview.h"
#include "audio/FileCaptureDevice.h"
#include "audio/HitCounters.h"
#include "qt/Binder.h"
#include "qt/MainWindow.h"
#include "qt/ReviewView.h"
#include "qt/ReviewWindow.h"
#include "store/JournalFormat.h"
#include "store/RideRecorder.h"
#include "store/RidesFolder.h"
#include "support/ClickTrack.h"
#include "support/FakeDialogs.h"
#include "support/FolderSnapshot.h"
#include "support/RideCells.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"

using namespace korvane;

namespace {

// A ride as the window times it: the form on a recording of clicks, in simulated time, with its journal
// and recording written to the rides folder.
void RecordRide(const std::vector<double>& clicks, double seconds, int delay) {
    test::TempDir dir;
    const std::string wav = dir.Path("line.wav");
    test::ClickTrack::Of(seconds, clicks).Write(wav);
    ui::SimClock clock;
    ui::EventLoop loop(clock);
    test::FakeDialogs dialogs;
    audio::FileCaptureDevice device(loop, wav);
    MainForm form(FormEnv{loop, dialogs, device});
    loop.SetErrorSink([&](const std::string& text) { dialogs.ShowError("", text); });
    form.SetUpWindow();
    form.Ui().deadTimeSlider.SetPosition(delay);
    loop.Dispatch([&] { form.Ui().startButton.Click(); });
    loop.RunUntil([&] { return device.Ended(); }, ui::Nanos::max());
    loop.Dispatch([&] { form.Ui().stopButton.Click(); });
    loop.ProcessMessages();
    form.Journal().RideEnded(RideEnd::WindowClosed);
}

QColor PixelAt(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

}  // namespace

class ReviewWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Passes a few hundredths apart, re-timed, lost and struck: every label is written, each clear of
    // the others and inside the plot.
    void LabelsOfClosePassesStandClearOfEachOther() {
        auto envelope = std::make_shared<audio::SoundEnvelope>();
        envelope->Append(std::vector<std::int16_t>(22050 * 10, 0));
        envelope->Finish();
        ReviewView view;
        view.resize(800, 300);
        view.SetEnvelope(envelope);
        const std::vector<LoggedPass> logged = {
            {1, "", "00:00:02:00", false}, {2, "", "00:00:02:08", false}, {3, "", "00:00:02:12", true}};
        RetimedRide retimed;
        retimed.outcome = Retiming::Outcome::Done;
        for (int i = 0; i < 4; ++i) {
            const int hundredths = 200 + 5 * i;
            retimed.passes.push_back({i + 1,
                                      QString::asprintf("00:00:02:%02d", hundredths % 100).toStdString(),
                                      std::chrono::milliseconds(hundredths * 10), hundredths / 100.0});
        }
        const PassDifferences d = ComparePasses(logged, retimed.passes, 1);
        view.SetLogged(logged);
        view.SetRetimed(retimed, d, 0.01);
        view.grab();
        const std::vector<QRect>& labels = view.LabelRects();
        QCOMPARE(labels.size(), std::size_t{6});
        for (std::size_t a = 0; a < labels.size(); ++a) {
            QVERIFY(QRect(0, 0, view.width(), view.PlotHeight()).contains(labels[a]));
            for (std::size_t b = a + 1; b < labels.size(); ++b) QVERIFY(!labels[a].intersects(labels[b]));
        }
    }

    // Left to right on the first free line; beyond the lines there are, a label is left out.
    void StackLabelsUsesFewestLines_data() {
        QTest::addColumn<QList<QPoint>>("spans");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("apart") << QList<QPoint>{{0, 50}, {60, 100}} << 3 << QList<int>{0, 0};
        QTest::newRow("overlapping") << QList<QPoint>{{0, 50}, {10, 60}, {20, 70}} << 3
                                     << QList<int>{0, 1, 2};
        QTest::newRow("closer than the gap") << QList<QPoint>{{0, 50}, {52, 90}} << 3 << QList<int>{0, 1};
        QTest::newRow("a line freed again")
            << QList<QPoint>{{0, 50}, {10, 60}, {55, 80}} << 3 << QList<int>{0, 1, 0};
        QTest::newRow("given in any order") << QList<QPoint>{{10, 60}, {0, 50}} << 3 << QList<int>{1, 0};
        QTest::newRow("no line left")
            << QList<QPoint>{{0, 50}, {10, 60}, {20, 70}} << 2 << QList<int>{0, 1, -1};
    }
    void StackLabelsUsesFewestLines() {
        QFETCH(QList<QPoint>, spans);
        QFETCH(int, lines);
        QFETCH(QList<int>, expected);
        std::vector<std::pair<int, int>> given;
        for (const QPoint& s : spans) given.emplace_back(s.x(), s.y());
        const std::vector<int> got = StackLabels(given, lines, 4);
        QCOMPARE(QList<int>(got.begin(), got.end()), expected);
    }

    // Ten seconds of a quiet line with two clicks, the whole ride across 1000 pixels: each mark stands
    // at its pass's time on the axis, in the colour of its difference, and the threshold line at the
    // very sample the meter first counts as loud.
    void MarksStandAtTheirTimesAndTheThresholdAtTheMetersBound() {
        auto envelope = std::make_shared<audio::SoundEnvelope>();
        std::vector<std::int16_t> samples(22050 * 10, 0);
        for (int i = 0; i < 60; ++i) samples[22050 * 2 + i] = samples[22050 * 5 + i] = 20000;
        envelope->Append(samples);
        envelope->Finish();

        ReviewView view;
        view.resize(1000, 300);
        view.SetEnvelope(envelope);
        view.SetSensitivity(8);
        const std::vector<LoggedPass> logged = {{1, "", "00:00:02:09", false}};
        RetimedRide retimed;
        retimed.outcome = Retiming::Outcome::Done;
        retimed.passes = {{1, "00:00:02:09", std::chrono::milliseconds(2100), 2.0},
                          {2, "00:00:05:09", std::chrono::milliseconds(5100), 5.0}};
        const PassDifferences d = ComparePasses(logged, retimed.passes, 100);
        QCOMPARE(d.added, 1);
        view.SetLogged(logged);
        view.SetRetimed(retimed, d, 1.0);
        const QImage image = view.grab().toImage();

        // The time axis: the whole ride across the width.
        QVERIFY(std::abs(view.XOfSeconds(5.0) - 500.0) < 0.5);
        const int y = view.PlotHeight() - 30;
        const int same = static_cast<int>(std::lround(view.XOfSeconds(2.09)));
        const int added = static_cast<int>(std::lround(view.XOfSeconds(5.09)));
        QCOMPARE(same, 209);
        QCOMPARE(PixelAt(image, same, y), ReviewView::MarkColor(PassDifferences::Kind::Same));
        QCOMPARE(PixelAt(image, added, y), ReviewView::MarkColor(PassDifferences::Kind::New));
        // Between the marks, no mark colour.
        QVERIFY(PixelAt(image, 300, y) != ReviewView::MarkColor(PassDifferences::Kind::Same));

        // The meter counts the line's sample as loud, and the one below it as quiet.
        const int high = view.ThresholdSamples().first;
        HitCounters heard;
        heard.Meter(std::vector<std::int16_t>{static_cast<std::int16_t>(high - 1)}, 80);
        QCOMPARE(heard.HitCount(), 0);
        heard.Meter(std::vector<std::int16_t>{static_cast<std::int16_t>(high)}, 80);
        QCOMPARE(heard.HitCount(), 1);
        QCOMPARE(PixelAt(image, 700, view.YOfSample(high)), ReviewView::ThresholdColor());
        QCOMPARE(PixelAt(image, 700, view.YOfSample(view.ThresholdSamples().second)),
                 ReviewView::ThresholdColor());
        // Sensitivity 1 puts the line lower.
        view.SetSensitivity(1);
        QVERIFY(view.YOfSample(view.ThresholdSamples().first) > view.YOfSample(high));

        // The wheel zooms about the pointer: the moment under it stays there.
        const double under = view.FirstSecond() + 250 * view.SecondsPerPixel();
        QWheelEvent wheel(QPointF(250, 100), view.mapToGlobal(QPointF(250, 100)), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QVERIFY(view.SecondsPerPixel() < 0.01 * 0.7);
        QVERIFY(std::abs(view.FirstSecond() + 250 * view.SecondsPerPixel() - under) < 1e-6);
    }

    // The filter's block still open when the recording ends reaches the picture's right edge, as a block
    // the tone closed shows where it ends; the sound of the recording's last bin is drawn there too.
    void AFilterBlockOpenAtTheEndIsShownToTheEnd() {
        auto envelope = std::make_shared<audio::SoundEnvelope>();
        std::vector<std::int16_t> samples(22050 * 10 + 7, 0);
        samples.back() = 30000;
        envelope->Append(samples);
        envelope->Finish();
        ReviewView view;
        view.resize(1000, 300);
        view.SetEnvelope(envelope);
        view.SetSensitivity(8);
        RetimedRide retimed;
        retimed.outcome = Retiming::Outcome::Done;
        retimed.blocked = {{std::chrono::seconds(2), std::chrono::seconds(3)},
                           {std::chrono::seconds(7), std::chrono::nanoseconds(10'000'317'460)}};
        view.SetRetimed(retimed, ComparePasses({}, retimed.passes, 100), 1.0);
        const QImage image = view.grab().toImage();
        const int y = 3;
        const QColor background = PixelAt(image, 100, y);
        for (const int x : {250, 750, 900, image.width() - 1})
            QVERIFY2(PixelAt(image, x, y) != background, qPrintable(QString::number(x)));
        for (const int x : {150, 350, 650}) QCOMPARE(PixelAt(image, x, y), background);
        // The last sample's column rises to it.
        QCOMPARE(PixelAt(image, image.width() - 1, view.YOfSample(30000)), ReviewView::EnvelopeColor());
    }

    // A ride timed with a dead time of 0.3 s, reviewed: with its own settings nothing differs; with a
    // dead time of a second the close second rider is lost, and the count says so. The rides folder
    // holds the same bytes after.
    void ADeadTimeChangedReTimesAndCountsTheDifference() {
        // The test's own data folder: the rides of an earlier run go.
        std::filesystem::remove_all(RidesFolder());
        RecordRide({1.0, 1.5, 3.0, 5.0}, 7.0, 3);
        const auto before = test::FolderSnapshot(RidesFolder());
        ReviewWindow window(RidesFolder());
        window.resize(1100, 500);
        window.show();
        window.Refresh();
        QCOMPARE(window.windowTitle(), QStringLiteral("Разбор заезда"));
        QCOMPARE(window.Rides()->count(), 1);
        QVERIFY(window.Rides()->item(0)->text().contains(QStringLiteral("4 отсечки")));
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 10000);
        QCOMPARE(window.DeadTimeBox()->value(), 3);
        QCOMPARE(window.DifferencesLabel()->text(), QStringLiteral("Отличий нет"));

        window.DeadTimeBox()->setValue(10);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 10000);
        QCOMPARE(window.DifferencesLabel()->text(),
                 QStringLiteral("1 отличие: новых 0, пропавших 1, сдвинутых 0"));
        window.close();
        QCOMPARE(test::FolderSnapshot(RidesFolder()), before);
    }

    // The operator goes from ride to ride before either has opened: the last one chosen is shown, and
    // the window is not left waiting for the one it gave up.
    void ChoosingAnotherRideBeforeTheFirstOpens() {
        std::filesystem::remove_all(RidesFolder());
        RecordRide({1.0, 3.0}, 4.0, 3);
        RecordRide({1.0, 2.0, 3.0}, 4.0, 3);
        ReviewWindow window(RidesFolder());
        window.Refresh();
        QCOMPARE(window.Rides()->count(), 2);
        window.OpenRide(1);
        window.OpenRide(0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 10000);
        QCOMPARE(window.StatusLabel()->text(), QStringLiteral("Отсечек после пересчёта: 3"));
    }

    // The window's own ride, stopped: the review opened from its button re-times it with a longer dead
    // time, and "Применить" puts the result into the window's pass log and journal: the pass the longer
    // dead time lost is struck, the others stay, and the window says so; the review then finds nothing
    // left to differ.
    void ApplyPutsTheReTimingIntoTheWindowsPassLog() {
        std::filesystem::remove_all(RidesFolder());
        test::TempDir dir;
        const std::string wav = dir.Path("line.wav");
        test::ClickTrack::Of(7.0, {1.0, 1.5, 3.0, 5.0}).Write(wav);
        ui::SimClock clock;
        ui::EventLoop loop(clock);
        test::FakeDialogs dialogs;
        audio::FileCaptureDevice device(loop, wav);
        MainForm form(FormEnv{loop, dialogs, device});
        loop.SetErrorSink([&](const std::string& text) { dialogs.ShowError("", text); });
        form.SetUpWindow();
        form.Ui().deadTimeSlider.SetPosition(3);
        qt::MainWindow window(form);
        loop.Dispatch([&] { form.Ui().startButton.Click(); });
        loop.RunUntil([&] { return device.Ended(); }, ui::Nanos::max());
        window.GetBinder().Run([&] { form.Ui().stopButton.Click(); });
        QCOMPARE(form.CurrentRide().NextRow(), 5);

        window.GetBinder().Run([&] { form.Ui().reviewButton.Click(); });
        ReviewWindow* review = window.Review();
        QVERIFY(review);
        QVERIFY(review->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!review->Busy(), 10000);
        QVERIFY(review->ApplyButton()->isVisible());
        review->DeadTimeBox()->setValue(10);
        QTRY_VERIFY_WITH_TIMEOUT(!review->Busy(), 10000);
        QVERIFY(review->ApplyButton()->isEnabled());
        const std::string third = form.Ui().passLog.Cell(1, 3);
        QTest::mouseClick(review->ApplyButton(), Qt::LeftButton);
        QVERIFY2(review->LastApplyMessage().startsWith(
                     QStringLiteral("Применено: сдвинуто 0, добавлено 0, вычеркнуто 1.")),
                 qPrintable(review->LastApplyMessage()));
        // The second pass, 0.5 s after the first, is struck; the others keep their rows and times.
        QVERIFY(form.Ui().passLog.RowStruck(2));
        QVERIFY(!form.Ui().passLog.RowStruck(3));
        QVERIFY(!form.Ui().passLog.RowStruck(4));
        QCOMPARE(form.Ui().passLog.Cell(1, 3), third);
        QCOMPARE(LoggedPasses(ReadJournal(form.Journal().Path())).size(), std::size_t{4});
        QTRY_VERIFY_WITH_TIMEOUT(!review->Busy(), 10000);
        QCOMPARE(review->DifferencesLabel()->text(), QStringLiteral("Отличий нет"));
        window.GetBinder().Run([&] { form.Journal().RideEnded(RideEnd::WindowClosed); });
    }

    // With KORVANE_SCREENSHOT_DIR set: the README's picture of a ride's review. Two minutes of a line
    // with its hum and hiss, riders of different loudness, two of them crossing 0.4 s apart, the ride
    // timed with a dead time of 0.3 s and reviewed at a dead time of 0.6 s.
    void Screenshot() {
        const QString shots = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        if (shots.isEmpty()) QSKIP("KORVANE_SCREENSHOT_DIR is not set");
        std::filesystem::remove_all(RidesFolder());
        test::TempDir dir;
        const std::string wav = dir.Path("line.wav");
        {
            SF_INFO info{};
            info.samplerate = 22050;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
            QVERIFY(file);
            std::mt19937 random(24);
            std::normal_distribution<double> hiss(0.0, 120.0);
            const std::vector<std::pair<double, double>> riders = {
                {3.2, 0.9},  {9.8, 0.5},  {17.5, 1.0},  {17.9, 0.7}, {26.0, 0.35}, {33.4, 0.8},
                {41.1, 0.6}, {49.7, 1.0}, {58.2, 0.45}, {66.0, 0.9}, {66.4, 0.8},  {75.3, 0.7}};
            std::vector<std::int16_t> samples(22050 * 90);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const double t = static_cast<double>(i) / 22050;
                double v = 300 * std::sin(2 * 3.14159265 * 50 * t) + hiss(random);
                for (const auto& [at, loud] : riders) {
                    if (t < at || t > at + 0.25) continue;
                    const double decay = std::exp(-(t - at) * 18);
                    v += loud * 24000 * decay * std::sin(2 * 3.14159265 * 900 * (t - at));
                }
                samples[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
            }
            sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
            sf_close(file);
        }
        {
            ui::SimClock clock;
            ui::EventLoop loop(clock);
            test::FakeDialogs dialogs;
            audio::FileCaptureDevice device(loop, wav);
            MainForm form(FormEnv{loop, dialogs, device});
            loop.SetErrorSink([&](const std::string& text) { dialogs.ShowError("", text); });
            form.SetUpWindow();
            form.Ui().deadTimeSlider.SetPosition(3);
            form.Ui().sensitivitySlider.SetPosition(5);
            loop.Dispatch([&] { form.Ui().startButton.Click(); });
            for (int row = 1; row <= 12; ++row)
                test::RideCells(form.CurrentRide()).SetCell(0, row, std::to_string(10 + row % 4));
            // A second of the ride at a time, the recorder let catch up: simulated time outruns its disk.
            while (!device.Ended()) {
                loop.RunUntil([&] { return device.Ended(); }, clock.Now() + std::chrono::seconds(1));
                const RideRecorder* recorder = form.Journal().Recorder();
                while (recorder && recorder->SamplesWritten() + 22050 <
                                       static_cast<std::uint64_t>(device.SamplesDelivered()))
                    QTest::qWait(2);
            }
            loop.Dispatch([&] { form.Ui().stopButton.Click(); });
            loop.ProcessMessages();
            form.StrikePasses({5}, true);
            form.Journal().RideEnded(RideEnd::WindowClosed);
        }
        ReviewWindow window(RidesFolder());
        window.resize(1100, 480);
        window.show();
        window.Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 10000);
        window.DeadTimeBox()->setValue(6);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 10000);
        window.View()->ShowSpan(14, 16);
        window.grab().save(shots + QStringLiteral("/review.png"));
    }
};

QTEST_MAIN(ReviewWindowTest)
#include "ReviewWindowTest.moc"
