#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <memory>

#include "qt/MainWindow.h"
#include "support/FormFixture.h"

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// Counts the paints of every widget of the application while it lives.
class PaintCensus : public QObject {
  public:
    PaintCensus() { QApplication::instance()->installEventFilter(this); }
    ~PaintCensus() override { QApplication::instance()->removeEventFilter(this); }
    QHash<QString, int> counts;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = watched->objectName();
            ++counts[name.isEmpty() ? QString::fromLatin1(watched->metaObject()->className()) : name];
        }
        return false;
    }
};

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

// What a running ride repaints in the window: its clocks change 64 times a second.
class RepaintTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FormFixture> fx;
    std::unique_ptr<qt::MainWindow> window;

  private slots:
    void init() {
        fx = std::make_unique<test::FormFixture>();
        window = std::make_unique<qt::MainWindow>(*fx->form);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() {
        window.reset();
        fx.reset();
    }

    // Within a second of a running ride only the hundredths change, and only they are painted, each
    // once per new text: nothing behind them, nothing they reach under, nothing else in the window. (Under
    // a font whose digits differ in width, Cantarell's, a new text may resize its label: then the frame
    // must show the strip the label gave up.)
    void aRideRepaintsOnlyTheHundredths() {
        fx->device.Stream([](std::int64_t) { return std::int16_t{0}; });
        fx->form->startButton.Click();
        fx->RunFor(1050ms);
        Settle();
        QLabel* labels[] = {window->findChild<QLabel*>(QStringLiteral("elapsedHundredthsLabel")),
                            window->findChild<QLabel*>(QStringLiteral("remainingHundredthsLabel"))};
        QVERIFY(labels[0] && labels[1]);
        int changes[2] = {0, 0};
        int stepsWithoutResize = 0;
        PaintCensus census;
        for (int step = 0; step < 90; ++step) {
            const QString texts[] = {labels[0]->text(), labels[1]->text()};
            const QSize sizes[] = {labels[0]->size(), labels[1]->size()};
            census.counts.clear();
            fx->RunFor(10ms);
            Settle();
            bool resized = false;
            for (int i = 0; i < 2; ++i) {
                const bool changed = labels[i]->text() != texts[i];
                changes[i] += changed ? 1 : 0;
                resized = resized || labels[i]->size() != sizes[i];
                QCOMPARE(census.counts.take(labels[i]->objectName()), changed ? 1 : 0);
            }
            if (resized) continue;
            ++stepsWithoutResize;
            QVERIFY2(census.counts.isEmpty(), qPrintable(QStringList(census.counts.keys()).join(u' ')));
        }
        // The hundredths change 64 times a second.
        QVERIFY2(changes[0] >= 55 && changes[1] >= 55, qPrintable(QString::number(changes[0])));
        QVERIFY(stepsWithoutResize >= 30);
        fx->form->stopButton.Click();
    }
};

QTEST_MAIN(RepaintTest)
#include "RepaintTest.moc"
