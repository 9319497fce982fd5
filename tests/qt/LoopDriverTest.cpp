#include <QTest>
#include <chrono>
#include <thread>

#include "qt/LoopDriver.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"
#include "ui/Timer.h"

using namespace korvane;
using namespace std::chrono_literals;

class LoopDriverTest : public QObject {
    Q_OBJECT

  private slots:
    void idleLoopArmsNothing() {
        ui::SteadyClock clock;
        ui::EventLoop loop(clock);
        qt::LoopDriver driver(loop);
        driver.Serve();
        QVERIFY(!driver.Armed());
    }

    void sleepsUntilTheNextDeadline_data() {
        QTest::addColumn<int>("intervalUs");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("whole") << 250000 << 250;
        // Rounded up: waking before the deadline would find nothing to do.
        QTest::newRow("fraction") << 15625 << 16;
    }
    void sleepsUntilTheNextDeadline() {
        QFETCH(int, intervalUs);
        QFETCH(int, delayMs);
        ui::SimClock clock;
        ui::EventLoop loop(clock);
        ui::Timer timer(loop, "Timer", std::chrono::microseconds(intervalUs));
        qt::LoopDriver driver(loop);
        timer.SetEnabled(true);
        driver.Rearm();
        QCOMPARE(driver.ArmedDelayMs(), delayMs);
        timer.SetEnabled(false);
        driver.Rearm();
        QVERIFY(!driver.Armed());
    }

    // The sound's buffers are feed messages: the driver sleeps on to the tick that comes soon after one
    // (its wake-up serves the buffer first), but wakes for an ordinary message.
    void sleepsOnToTheTickAfterAFeedMessage_data() {
        QTest::addColumn<bool>("feed");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("feed") << true << 10;
        QTest::newRow("ordinary") << false << 3;
    }
    void sleepsOnToTheTickAfterAFeedMessage() {
        QFETCH(bool, feed);
        QFETCH(int, delayMs);
        ui::SimClock clock;
        ui::EventLoop loop(clock);
        ui::Timer timer(loop, "displayTick", 10ms);
        qt::LoopDriver driver(loop);
        timer.SetEnabled(true);
        const int owner = 0;
        if (feed) {
            loop.PostFeed(3ms, &owner, [] {});
        } else {
            loop.PostAt(3ms, [] {});
        }
        driver.Rearm();
        QCOMPARE(driver.ArmedDelayMs(), delayMs);
    }

    // A timer started again for the deadline it waits for already would cost as much and wake no sooner;
    // one whose deadline moved is started for the new one.
    void startsTheTimerOncePerDeadline_data() {
        QTest::addColumn<int>("movedByMs");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("same deadline") << 0 << 10;
        QTest::newRow("moved") << 4 << 11;
    }
    void startsTheTimerOncePerDeadline() {
        QFETCH(int, movedByMs);
        QFETCH(int, delayMs);
        ui::SimClock clock;
        ui::EventLoop loop(clock);
        ui::Timer timer(loop, "displayTick", 10ms);
        qt::LoopDriver driver(loop);
        timer.SetEnabled(true);
        driver.Rearm();
        clock.AdvanceTo(3ms);
        timer.SetNextDeadline(10ms + std::chrono::milliseconds(movedByMs));
        driver.Rearm();
        QCOMPARE(driver.ArmedDelayMs(), delayMs);
    }

    void timerTicksInRealTime() {
        ui::SteadyClock clock;
        ui::EventLoop loop(clock);
        ui::Timer timer(loop, "Timer", 5ms);
        int ticks = 0;
        timer.OnTimer = [&] { ++ticks; };
        qt::LoopDriver driver(loop);
        timer.SetEnabled(true);
        driver.Serve();
        QTRY_VERIFY(ticks >= 3);
    }

    // The sound source posts from its own thread; the message runs on the loop's thread.
    void postFromAnotherThreadRunsOnTheLoopThread() {
        ui::SteadyClock clock;
        ui::EventLoop loop(clock);
        qt::LoopDriver driver(loop);
        std::thread::id ranOn;
        int runs = 0;
        std::thread poster([&] {
            for (int i = 0; i < 3; ++i) {
                loop.Post([&] {
                    ranOn = std::this_thread::get_id();
                    ++runs;
                });
            }
        });
        poster.join();
        QTRY_COMPARE(runs, 3);
        QCOMPARE(ranOn, std::this_thread::get_id());
        QVERIFY(!driver.Armed());
    }
};

QTEST_MAIN(LoopDriverTest)
#include "LoopDriverTest.moc"
