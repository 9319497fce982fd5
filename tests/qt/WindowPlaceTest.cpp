// Where the window opens for a saved position, on the screens a machine has.
#include <QTest>

#include "qt/MainWindow.h"

using namespace korvane;

namespace {

// The window with a typical frame: its own 711 x 527 and the title bar and border allowed for.
const QSize kFrame(719, 563);

const QRect kLarge(0, 0, 1920, 1040);   // a large monitor above a 40 px panel
const QRect kNetbook(0, 0, 1024, 600);  // a netbook's screen
// Joins the large monitor's right edge, so a window can lie across the two.
const QRect kRightNetbook(1920, 0, 1024, 600);

}  // namespace

class WindowPlaceTest : public QObject {
    Q_OBJECT

  private slots:
    void opensWholeOnAScreen_data() {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<QPoint>("opens");
        QTest::newRow("fits the large monitor")
            << QList<QRect>{kLarge} << QPoint(600, 400) << QPoint(600, 400);
        // The rightmost and lowest place that still holds the frame: 1024 - 719 = 305 and 600 -
        // 563 = 37.
        QTest::newRow("from the large monitor on a netbook")
            << QList<QRect>{kNetbook} << QPoint(600, 400) << QPoint(305, 37);
        QTest::newRow("only the title bar on the netbook")
            << QList<QRect>{kNetbook} << QPoint(1000, 590) << QPoint(305, 37);
        // Each coordinate is corrected by itself: x is raised to 0 and y lowered from 200 to 37.
        QTest::newRow("left of every screen")
            << QList<QRect>{kNetbook} << QPoint(-3000, 200) << QPoint(0, 37);
        QTest::newRow("below every screen") << QList<QRect>{kNetbook} << QPoint(100, 5000) << QPoint(100, 37);
        // The screen's area begins at y = 27, so the window's top goes there and not to 0.
        QTest::newRow("under a top panel")
            << QList<QRect>{QRect(0, 27, 1024, 573)} << QPoint(100, 0) << QPoint(100, 27);
        QTest::newRow("exactly the netbook") << QList<QRect>{kNetbook} << QPoint(305, 37) << QPoint(305, 37);
        QTest::newRow("fits the second screen")
            << QList<QRect>{kLarge, kRightNetbook} << QPoint(2220, 30) << QPoint(2220, 30);
        QTest::newRow("too low on the second screen")
            << QList<QRect>{kLarge, kRightNetbook} << QPoint(2000, 100) << QPoint(2000, 37);
        // From x = 1500 the frame has 420 px on the first screen and 299 on the second, so it goes
        // back to 1920 - 719 = 1201; y = 100 fits there and stays.
        QTest::newRow("across two screens, mostly the first")
            << QList<QRect>{kLarge, kRightNetbook} << QPoint(1500, 100) << QPoint(1201, 100);
        // Here 120 px lie on the first screen and 599 on the second, which takes the window at its
        // left edge.
        QTest::newRow("across two screens, mostly the second")
            << QList<QRect>{kLarge, kRightNetbook} << QPoint(1800, 0) << QPoint(1920, 0);
        // The window touches neither screen; the right one takes it, at 1920 + 1024 - 719 = 2225.
        QTest::newRow("beyond the right screen")
            << QList<QRect>{kLarge, kRightNetbook} << QPoint(4000, 0) << QPoint(2225, 0);
        QTest::newRow("a screen to the left of the first")
            << QList<QRect>{kLarge, QRect(-1280, 0, 1280, 1024)} << QPoint(-1000, 300) << QPoint(-1000, 300);
        // The frame cannot fit, so its top left corner goes to the screen's and the rest hangs
        // over the right and bottom edges.
        QTest::newRow("a screen smaller than the window")
            << QList<QRect>{QRect(0, 0, 640, 480)} << QPoint(50, 50) << QPoint(0, 0);
        QTest::newRow("no screen known") << QList<QRect>{} << QPoint(600, 400) << QPoint(600, 400);
    }
    void opensWholeOnAScreen() {
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, saved);
        QFETCH(QPoint, opens);
        const QPoint at = qt::PlaceOnScreens(saved, kFrame, screens);
        QCOMPARE(at, opens);
        // Without a screen `whole` below would stay false and the check would fail.
        if (screens.isEmpty()) return;
        // Whole on one screen wherever one can hold it.
        const QRect window(at, kFrame);
        // A screen smaller than the frame in either direction, anywhere in the list, lifts the
        // demand for that row.
        bool whole = false;
        for (const QRect& s : screens) {
            whole = whole || s.contains(window) || s.width() < kFrame.width() || s.height() < kFrame.height();
        }
        QVERIFY(whole);
    }

    void positionsAreKeptWhereTheWindowSystemCannotTell_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("tells");
        QTest::newRow("X11") << QStringLiteral("xcb") << true;
        QTest::newRow("Wayland") << QStringLiteral("wayland") << false;
        // Another platform name for Wayland, so a comparison with "wayland" alone would not be
        // enough.
        QTest::newRow("Wayland with EGL") << QStringLiteral("wayland-egl") << false;
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << true;
    }
    void positionsAreKeptWhereTheWindowSystemCannotTell() {
        QFETCH(QString, platform);
        QFETCH(bool, tells);
        QCOMPARE(qt::WindowSystemTellsPosition(platform), tells);
    }
};

QTEST_MAIN(WindowPlaceTest)
#include "WindowPlaceTest.moc"
