#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "qt/LoopDriver.h"
#include "qt/QtDialogs.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

using namespace korvane;
using namespace std::chrono_literals;

// The form's loop inside Qt's, in simulated time: what wakes it and what keeps it going.
class LoopWakeTest : public QObject {
    Q_OBJECT

    // Posts from a thread of its own, as the sound source does.
    static void PostBurst(ui::EventLoop& loop, int count, int& runs) {
        std::thread poster([&] {
            for (int i = 0; i < count; ++i) loop.Post([&runs] { ++runs; });
        });
        poster.join();
    }

  private slots:
    // A handler that shows a message box waits in it; the loop goes on meanwhile, so the race clock and
    // the detector do not stop while the operator reads.
    void loopGoesOnWhileAMessageBoxIsOpen() {
        ui::SimClock clock;
        ui::EventLoop loop(clock);
        qt::LoopDriver driver(loop);
        qt::QtDialogs dialogs;
        bool servedWhileOpen = false;
        bool closed = false;
        loop.Post([&] {
            dialogs.ShowMessage("Korvane v0.7", "Заезд окончен.");
            closed = true;
        });
        loop.PostAt(clock.Now() + 20ms,
                    [&] { servedWhileOpen = QApplication::activeModalWidget() != nullptr; });

        // Once the box is up, the later message falls due; the box closes when it has run, or after a
        // second of waiting for it in vain.
        auto* poll = new QTimer(this);
        int waited = 0;
        connect(poll, &QTimer::timeout, this, [&, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            clock.AdvanceTo(20ms);
            if (servedWhileOpen || ++waited > 200) {
                poll->stop();
                box->accept();
            }
        });
        poll->start(5);
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        delete poll;
        QVERIFY(servedWhileOpen);
    }

    // Each burst of posts from the sound thread wakes the loop, not only the first one.
    void everyBurstOfPostsWakesTheLoop() {
        ui::SimClock clock;
        ui::EventLoop loop(clock);
        qt::LoopDriver driver(loop);
        int runs = 0;
        PostBurst(loop, 3, runs);
        QTRY_COMPARE(runs, 3);
        QVERIFY(!driver.Armed());
        PostBurst(loop, 2, runs);
        QTRY_COMPARE(runs, 5);
        PostBurst(loop, 1, runs);
        QTRY_COMPARE(runs, 6);
        QVERIFY(!driver.Armed());
    }
};

QTEST_MAIN(LoopWakeTest)
#include "LoopWakeTest.moc"
