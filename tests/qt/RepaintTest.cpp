#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <memory>

#include "qt/MainWindow.h"
#include "qt/PaintedTexts.h"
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
        // Every hundredths text of a second has been shown once.
        fx->RunFor(50ms);
        for (int step = 0; step < 100; ++step) {
            fx->RunFor(10ms);
            Settle();
        }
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

    // What the hundredths show from what they keep is what the label itself paints, pixel for pixel, in
    // the window as it is drawn for the screen.
    void keptHundredthsLookAsTheLabelPaintsThem() {
        auto* label = window->findChild<QLabel*>(QStringLiteral("remainingHundredthsLabel"));
        QVERIFY(label);
        auto shown = [&] {
            QList<QImage> images;
            for (int n = 0; n < 100; ++n) {
                fx->form->remainingHundredthsLabel.SetCaption(":" + std::string(n < 10 ? "0" : "") +
                                                              std::to_string(n));
                Settle();
                const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
                const qreal ratio = whole.devicePixelRatio();
                const QRect at(label->mapTo(window.get(), QPoint()) * ratio, label->size() * ratio);
                images.push_back(whole.copy(at));
            }
            return images;
        };
        shown();  // each text painted by the label, then kept
        const QList<QImage> kept = shown();
        QObject* keeper = nullptr;
        for (QObject* child : label->children()) {
            if (dynamic_cast<qt::PaintedTexts*>(child)) keeper = child;
        }
        QVERIFY(keeper);
        delete keeper;
        label->update();
        const QList<QImage> painted = shown();
        for (int n = 0; n < 100; ++n) QVERIFY2(kept[n] == painted[n], qPrintable(QString::number(n)));
    }
};

QTEST_MAIN(RepaintTest)
#include "RepaintTest.moc"
