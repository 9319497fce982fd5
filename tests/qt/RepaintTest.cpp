#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSize>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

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

// Counts the layout requests the widgets of the application receive while it lives.
class LayoutRequests : public QObject {
  public:
    LayoutRequests() { QApplication::instance()->installEventFilter(this); }
    ~LayoutRequests() override { QApplication::instance()->removeEventFilter(this); }
    QStringList receivers;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType())
            receivers.push_back(watched->objectName().isEmpty()
                                    ? QString::fromLatin1(watched->metaObject()->className())
                                    : watched->objectName());
        return false;
    }
};

QHash<QLabel*, QSize> LabelSizes(QWidget& window) {
    QHash<QLabel*, QSize> sizes;
    for (QLabel* label : window.findChildren<QLabel*>()) sizes.insert(label, label->size());
    return sizes;
}

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Counts the grid cells the style draws, drawing them as the application's style does.
class CellCount : public QProxyStyle {
  public:
    CellCount() : QProxyStyle(QApplication::style()->name()) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem) ++cells;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int cells = 0;
};

// A time of the pass log: a pass every 1.37 s.
Hundredths PassAt(int n) {
    return n * 137;
}

// What the window shows of a widget, as it is drawn for the screen.
QImage Shown(QWidget& window, QWidget& widget) {
    Settle();
    const QImage whole = window.screen()->grabWindow(window.winId()).toImage();
    const qreal ratio = whole.devicePixelRatio();
    return whole.copy(QRect(widget.mapTo(&window, QPoint()) * ratio, widget.size() * ratio));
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
        fx->form->Ui().startButton.Click();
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
        fx->form->Ui().stopButton.Click();
    }

    // A new caption of the same size asks the frame around it for no new layout: the clocks change 64 times
    // a second. (Under a font whose digits differ in width, Cantarell's, nearly every new text resizes its
    // label, which then may.)
    void aCaptionOfTheSameSizeAsksForNoLayout() {
        fx->device.Stream([](std::int64_t) { return std::int16_t{0}; });
        fx->form->Ui().startButton.Click();
        fx->RunFor(50ms);
        for (int step = 0; step < 100; ++step) {
            fx->RunFor(10ms);
            Settle();
        }
        auto* hundredths = window->findChild<QLabel*>(QStringLiteral("elapsedHundredthsLabel"));
        QVERIFY(hundredths);
        const QFontMetrics metrics(hundredths->font());
        for (char digit = '1'; digit <= '9'; ++digit) {
            if (metrics.horizontalAdvance(QLatin1Char(digit)) != metrics.horizontalAdvance(QLatin1Char('0')))
                QSKIP("the digits of this font differ in width: a new caption resizes its label");
        }
        int changes = 0;
        int stepsWithoutResize = 0;
        LayoutRequests requests;
        for (int step = 0; step < 90; ++step) {
            const QHash<QLabel*, QSize> sizes = LabelSizes(*window);
            const QString text = hundredths->text();
            requests.receivers.clear();
            fx->RunFor(10ms);
            Settle();
            const bool changed = hundredths->text() != text;
            changes += changed ? 1 : 0;
            if (LabelSizes(*window) != sizes) continue;
            // Only a step whose caption changed shows anything.
            stepsWithoutResize += changed ? 1 : 0;
            QVERIFY2(requests.receivers.isEmpty(), qPrintable(requests.receivers.join(u' ')));
        }
        QVERIFY(changes >= 55);
        QVERIFY(stepsWithoutResize >= 30);
        fx->form->Ui().stopButton.Click();
    }

    // What the hundredths show from what they keep is what the label itself paints, pixel for pixel, in
    // the window as it is drawn for the screen.
    void keptHundredthsLookAsTheLabelPaintsThem() {
        auto* label = window->findChild<QLabel*>(QStringLiteral("remainingHundredthsLabel"));
        QVERIFY(label);
        auto shown = [&] {
            QList<QImage> images;
            for (int n = 0; n < 100; ++n) {
                fx->form->Ui().remainingHundredthsLabel.SetCaption(":" + std::string(n < 10 ? "0" : "") +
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

    // A grid shows the cells it kept as the style paints them, pixel for pixel: passes of the detector,
    // a pass by hand, a struck one, typed numbers, the selected rows and the current cell, in both grids.
    void keptCellsLookAsTheStylePaintsThem() {
        MainForm& form = *fx->form;
        for (int n = 1; n <= 30; ++n) {
            if (n == 4) {
                form.CurrentRide().StampByHand(PassAt(n));
            } else {
                form.CurrentRide().Stamp(PassAt(n), std::nullopt);
            }
            if (n % 3) form.Ui().passLog.UserEdit(0, n, std::to_string(n % 7 + 1));
        }
        form.CurrentRide().Strike({form.CurrentRide().NextRow() - 3}, true);
        for (const char* name : {"passLog", "lapTable"}) {
            auto* view = window->findChild<QTableView*>(QString::fromLatin1(name));
            QVERIFY(view);
            view->setFocus();
            view->selectRow(view->model()->rowCount() - 4);
            view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 3, 0));
            Shown(*window, *view);  // painted by the style, and kept
            view->viewport()->update();
            const QImage kept = Shown(*window, *view);
            view->setItemDelegate(new QStyledItemDelegate(view));
            const QImage painted = Shown(*window, *view);
            QVERIFY2(kept == painted, name);
        }
    }

    // A pass added to a full pass log scrolls it by a row; of its cells the style draws only the new one:
    // the rest come from what the grid kept.
    void aPassPaintsOnlyItsNewCellsAnew() {
        MainForm& form = *fx->form;
        auto* view = window->findChild<QTableView*>(QStringLiteral("passLog"));
        QVERIFY(view);
        if (view->devicePixelRatioF() != std::floor(view->devicePixelRatioF()))
            QSKIP("a fractional pixel ratio: cells are painted anew, none kept");
        CellCount style;
        view->setStyle(&style);
        const auto restore = qScopeGuard([view] { view->setStyle(nullptr); });
        for (int n = 1; n <= 40; ++n) {
            form.CurrentRide().Stamp(PassAt(n), std::nullopt);
            form.Ui().passLog.UserEdit(0, n, std::to_string(n));
            Settle();
        }
        QVERIFY(view->verticalScrollBar()->value() > 0);
        const int shown = view->viewport()->height() / view->rowHeight(0) * 2;
        for (int n = 41; n <= 45; ++n) {
            style.cells = 0;
            form.CurrentRide().Stamp(PassAt(n), std::nullopt);
            Settle();
            QVERIFY2(style.cells >= 1 && style.cells <= 2, qPrintable(QString::number(style.cells)));
        }
        // Painted whole without what was kept.
        view->setItemDelegate(new QStyledItemDelegate(view));
        style.cells = 0;
        view->viewport()->update();
        Settle();
        QVERIFY(style.cells >= shown - 2);
    }
};

QTEST_MAIN(RepaintTest)
#include "RepaintTest.moc"
