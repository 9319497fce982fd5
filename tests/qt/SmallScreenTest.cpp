// The windows on the screen the test runs on (under with-xvfb.sh, at the size and QT_SCALE_FACTOR its
// ctest entry gives): each opens whole on the screen, and every control can be brought into view and
// worked, by the scroll bars and by the Tab key. With KORVANE_SCREENSHOT_DIR set, the screen is saved
// there as the operator sees it.
#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "qt/MainWindow.h"
#include "qt/ReviewWindow.h"
#include "support/FormFixture.h"
#include "support/TempDir.h"

using namespace korvane;

namespace {

QString Where(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The screen under the window, in the file named by the screen's size and scale.
void SaveScreen(const QWidget& window, const QString& what) {
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QScreen* screen = window.screen();
    const qreal ratio = screen->devicePixelRatio();
    const QString name = QStringLiteral("%1/%2-%3x%4@%5.png")
                             .arg(dir, what)
                             .arg(static_cast<int>(screen->geometry().width() * ratio))
                             .arg(static_cast<int>(screen->geometry().height() * ratio))
                             .arg(ratio);
    QVERIFY(screen->grabWindow(0).save(name));
}

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FormFixture> fx;
    std::unique_ptr<qt::MainWindow> window;

    QScrollArea* Scroll() const { return window->findChild<QScrollArea*>(); }
    // The part of the form the operator sees, in the form's own coordinates.
    QRect SeenPart() const {
        QWidget* viewport = Scroll()->viewport();
        return QRect(window->Designed()->mapFrom(viewport, QPoint()), viewport->size())
            .intersected(window->Designed()->rect());
    }

  private slots:
    void init() {
        fx = std::make_unique<test::FormFixture>();
        window = std::make_unique<qt::MainWindow>(*fx->form);
        window->PlaceWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Settle();
    }
    void cleanup() {
        window.reset();
        fx.reset();
    }

    // The window lies whole on the screen; it is the designed size where the screen holds it, else the
    // form scrolls inside, each scroll bar reaching the form's far edge.
    void mainWindowLiesWholeOnTheScreen() {
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(screen.contains(window->frameGeometry()),
                 qPrintable(Where(window->frameGeometry()) + " on " + Where(screen)));
        const QSize form = window->Designed()->size();
        QCOMPARE(form, QSize(711, 527));
        QWidget* viewport = Scroll()->viewport();
        QCOMPARE(Scroll()->horizontalScrollBar()->maximum(), std::max(0, form.width() - viewport->width()));
        QCOMPARE(Scroll()->verticalScrollBar()->maximum(), std::max(0, form.height() - viewport->height()));
        SaveScreen(*window, QStringLiteral("main-window"));
    }

    // Each control of the form, brought into view, shows whole (or, larger than the view, fills it)
    // and takes a click where it stands.
    void everyControlCanBeBroughtIntoView() {
        for (ui::Control* c : fx->form->Controls()) {
            auto* w = window->Designed()->findChild<QWidget*>(QString::fromStdString(c->Name()));
            QVERIFY2(w, c->Name().c_str());
            if (!w->isVisibleTo(window->Designed())) continue;
            Scroll()->ensureWidgetVisible(w, 0, 0);
            Settle();
            const QRect at(w->mapTo(window->Designed(), QPoint()), w->size());
            const QRect seen = SeenPart();
            const bool fits = w->width() <= seen.width() && w->height() <= seen.height();
            QVERIFY2(
                fits ? seen.contains(at) : seen.intersected(at).size() == seen.size().boundedTo(at.size()),
                qPrintable(QString::fromStdString(c->Name()) + " at " + Where(at) + ", seen " + Where(seen)));
        }
        // The button farthest down and right works once scrolled to.
        auto* save = window->Designed()->findChild<QAbstractButton*>(QStringLiteral("saveWorkbookButton"));
        Scroll()->ensureWidgetVisible(save, 0, 0);
        Settle();
        const QPoint inView = save->mapTo(Scroll()->viewport(), save->rect().center());
        QVERIFY(Scroll()->viewport()->rect().contains(inView));
        SaveScreen(*window, QStringLiteral("main-window-scrolled"));
    }

    // Tab brings each control it reaches into view.
    void tabKeyBringsTheFocusIntoView() {
        auto* start = window->Designed()->findChild<QWidget*>(QStringLiteral("startButton"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        start->setFocus(Qt::TabFocusReason);
        QWidget* last = nullptr;
        for (int key = 0; key < 40; ++key) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            Settle();
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == last || !window->Designed()->isAncestorOf(focus)) continue;
            last = focus;
            const QRect at(focus->mapTo(window->Designed(), QPoint()), focus->size());
            QVERIFY2(SeenPart().intersects(at), qPrintable(focus->objectName() + " at " + Where(at)));
        }
    }

    // The review of a ride opens whole on the screen, no caption of it cut.
    void reviewWindowLiesWholeWithCaptionsWhole() {
        test::TempDir folder;
        ReviewWindow review(folder.Path());
        review.SetApply([](const std::filesystem::path&, const std::vector<RetimedPass>&, std::int64_t) {
            return QString();
        });
        // The longest texts it shows in a ride: its differences, and a ride that does not open.
        review.DifferencesLabel()->setText(
            QStringLiteral("128 отличий: новых 100, пропавших 14, сдвинутых 14"));
        review.StatusLabel()->setText(QStringLiteral("Заезд не открывается: ") + QString(40, QChar(u'ж')) +
                                      QStringLiteral(" — журнал заезда повреждён в строке 1234"));
        review.show();
        QVERIFY(QTest::qWaitForWindowExposed(&review));
        Settle();
        const QRect screen = review.screen()->availableGeometry();
        QVERIFY2(screen.contains(review.frameGeometry()),
                 qPrintable(Where(review.frameGeometry()) + " on " + Where(screen)));
        auto* scroll = review.findChild<QScrollArea*>();
        QVERIFY(scroll);
        const bool roomy = scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width();
        for (auto* button : review.findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
        }
        for (auto* label : review.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            const int needed = label->wordWrap() ? label->heightForWidth(label->contentsRect().width())
                                                 : label->sizeHint().height();
            QVERIFY2(needed <= label->height(), qPrintable(label->text()));
            if (!label->wordWrap())
                QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        }
        // At 1280 pixels across and more, it needs no scrolling sideways.
        if (screen.width() >= 1280) QVERIFY(roomy);
        SaveScreen(review, QStringLiteral("review-window"));
    }
};

QTEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
