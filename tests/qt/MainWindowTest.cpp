#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "audio/CaptureSession.h"
#include "qt/GridView.h"
#include "qt/MainWindow.h"
#include "qt/SpinArrows.h"
#include "qt/StatisticsPage.h"
#include "qt/TabStrip.h"
#include "qt/Text.h"
#include "results/Standings.h"
#include "support/FormFixture.h"
#include "support/HeardSound.h"
#include "support/RideCells.h"
#include "ui/Error.h"

using namespace korvane;

namespace {

// Tells whether a widget is of the class that presents a control of this kind. qobject_cast gives
// null for another class and accepts derived ones, and the pointer turns into the bool result; a
// few kinds also have properties checked, because the class alone would not show a wrong set-up.
bool FitsKind(ui::ControlKind kind, QWidget* w) {
    using K = ui::ControlKind;
    // There is no default, so a compiler that checks enum switches can point out a kind added
    // later; until it has a case here, such a kind ends at the final return and fits no widget.
    switch (kind) {
        case K::Label:
            return qobject_cast<QLabel*>(w);
        case K::Button:
            return qobject_cast<QPushButton*>(w);
        case K::Edit:
            return qobject_cast<QLineEdit*>(w);
        case K::UpDown:
            return qobject_cast<qt::SpinArrows*>(w) && w->size() == QSize(15, 21);
        case K::TrackBar: {
            auto* slider = qobject_cast<QSlider*>(w);
            // The null check comes first, as the properties are read through the pointer. A slider
            // needs visible ticks as well as the interval: Qt draws none while the tick position
            // is NoTicks, whatever the interval says.
            return slider && slider->orientation() == Qt::Horizontal && slider->tickInterval() == 1 &&
                   slider->tickPosition() != QSlider::NoTicks;
        }
        case K::CheckBox:
            return qobject_cast<QCheckBox*>(w);
        case K::RadioButton: {
            auto* radio = qobject_cast<QRadioButton*>(w);
            // Qt turns autoExclusive on for radio buttons by default. Siblings would then switch
            // each other off, and the checked one among them would refuse to be unchecked by the
            // program.
            return radio && !radio->autoExclusive();
        }
        case K::ProgressBar:
            return qobject_cast<QProgressBar*>(w);
        case K::TabControl:
            return qobject_cast<QTabBar*>(w);
        case K::Memo:
            return qobject_cast<QPlainTextEdit*>(w);
        // Labels, grids and memos are frames too; a panel is a plain one.
        case K::Panel:
            // Comparing meta-objects asks for the exact class, where qobject_cast would let any
            // QFrame descendant through. A subclass without its own Q_OBJECT still counts as a
            // plain frame.
            return w->metaObject() == &QFrame::staticMetaObject;
        case K::GroupBox:
            return qobject_cast<QGroupBox*>(w);
        case K::StringGrid:
            return qobject_cast<QTableView*>(w);
    }
    return false;
}

// Types text as a keyboard would, beyond Latin-1 too: one key press per character, the key code being
// the character's upper case as Qt numbers its keys.
void Type(QWidget* widget, const QString& text) {
    // For "ж" (U+0436) the key code is that of "Ж" (0x0416) and the event's text is "ж". The
    // events go straight to the given widget, whether or not it has the focus.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch),
                            Qt::NoModifier);
    }
}

// Types as a keyboard does, into whatever has the focus at each key (the grid, then the editor it opens),
// with what the window's event loop does between two keys.
void TypeAtFocus(const QString& text) {
    for (const QChar ch : text) {
        // Some widget must have the focus: focusWidget() is null while no window of the
        // application is active, which is why init() waits for activation. It is asked again for
        // each character because a first key can open an editor that takes the focus.
        Type(QApplication::focusWidget(), QString(ch));
        QCoreApplication::processEvents();
    }
}
// For keys that stand for an action and not for text, such as Return, Delete or F9. What the key
// queued is handled before the caller looks at the result or sends the next key.
void KeyAtFocus(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    QCoreApplication::processEvents();
}

// Runs `act` on the modal dialog once it is up, from inside its event loop.
template <class D>
void WhenShown(std::function<void(D&)> act) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start(5);
}

// The form's widgets are named in lower camel case; the parts Qt makes inside its own widgets are named
// otherwise (qt_tabwidget_tabbar, ScrollLeftButton).
bool IsDesignedName(const QString& name) {
    if (name.isEmpty() || !name.front().isLower()) return false;
    return std::all_of(name.begin(), name.end(), [](QChar ch) { return ch.isLetterOrNumber(); });
}

QString ToText(const QRectF& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Takes the row as the form counts it: row 3 is model row 2, so the row must be at least 1. The
// point is in viewport coordinates, so clicks have to be sent to the grid's viewport() and not to
// the grid itself.
QPoint CellPoint(QTableView* grid, int col, int row) {
    return grid->visualRect(grid->model()->index(row - 1, col)).center();
}

}  // namespace

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
  public:
    // Keyed by widget; one that was not painted has no entry at all, so an empty hash means no
    // paints and value() gives 0 for a missing widget.
    QHash<QObject*, int> counts;

  protected:
    // Returning false passes the event on, so the widget still paints itself as usual. The filter
    // must be installed on each widget that is to be counted.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++counts[watched];
        return false;
    }
};

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FormFixture> fx;
    // Declared after the fixture, so that it is destroyed before it: the window was built on a
    // reference to the fixture's form.
    std::unique_ptr<qt::MainWindow> window;

    MainForm& Form() { return *fx->form; }
    template <class W = QWidget>
    W* Widget(const char* name) {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        if (!w) qFatal("no widget %s", name);
        return w;
    }
    QTableView* Grid(const QString& name) { return Widget<QTableView>(qPrintable(name)); }
    ui::StringGrid& CoreGrid(const QString& name) {
        return name == QStringLiteral("passLog") ? Form().Ui().passLog : Form().Ui().lapTable;
    }
    // A pass as the detector stamps it: the meter has heard a loud sample, the next detector tick comes.
    void StampPass() {
        test::Hear(Form().Heard(), 1, 900);
        fx->RunFor(std::chrono::milliseconds(100 * Form().Ui().deadTimeSlider.Position() + 100));
    }
    bool LastRowInView(QTableView* grid) {
        const QRect last = grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 0));
        return grid->viewport()->rect().contains(last);
    }
    void ClickTab(int index) {
        auto* tabs = Widget<qt::TabStrip>("pageTabs");
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }

  private slots:
    // If one of these checks fails, Qt Test skips the test body, so the tests can rely on a shown
    // and active window.
    void init() {
        fx = std::make_unique<test::FormFixture>();
        window = std::make_unique<qt::MainWindow>(*fx->form);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Being exposed is not enough: without activation the application has no focus widget, and
        // the tests that type at the focus would have nothing to send keys to.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        // The window goes first, while the form it refers to still exists.
        window.reset();
        fx.reset();
    }

    void everyControlHasItsWidget_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("parent");
        test::FormFixture form;
        for (ui::Control* c : form.form->Controls()) {
            QTest::newRow(c->Name().c_str()) << qt::ToQt(c->Name()) << static_cast<int>(c->Kind())
                                             << qt::ToQt(MainForm::ParentOf(c->Name()));
        }
    }
    void everyControlHasItsWidget() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, parent);
        const QList<QWidget*> found = window->findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        QVERIFY2(FitsKind(static_cast<ui::ControlKind>(kind), found[0]), found[0]->metaObject()->className());
        QWidget* expectedParent = parent.isEmpty() ? window->Designed() : window->findChild<QWidget*>(parent);
        QVERIFY(expectedParent);
        QCOMPARE(found[0]->parentWidget(), expectedParent);
    }

    // The designed form names a widget for every control and none besides: a control left without its
    // widget, or a widget whose name no control has (misnamed or stray), is named here. The places of the
    // pages are the window's own, and what a page holds is the page's.
    void theDesignedWidgetsAreTheControls() {
        QSet<QString> controls;
        for (ui::Control* c : Form().Controls()) controls.insert(qt::ToQt(c->Name()));
        QSet<QString> named;
        std::function<void(QWidget*)> collect = [&](QWidget* parent) {
            for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QString name = w->objectName();
                if (name.endsWith(QStringLiteral("Page"))) continue;
                if (IsDesignedName(name)) named.insert(name);
                collect(w);
            }
        };
        collect(window->Designed());
        QStringList withoutWidget = (controls - named).values();
        QStringList withoutControl = (named - controls).values();
        withoutWidget.sort();
        withoutControl.sort();
        QVERIFY2(withoutWidget.isEmpty(), qPrintable("no widget: " + withoutWidget.join(' ')));
        QVERIFY2(withoutControl.isEmpty(), qPrintable("no control: " + withoutControl.join(' ')));
    }

    void tabKeyVisitsTheControlsInOrder() {
        // Controls of more than one tab page are listed, because the focus chain runs through
        // hidden widgets too.
        const QStringList expected = {
            "startButton",        "stopButton",     "resetButton",     "rideLengthEdit",
            "rideLengthSpinner",  "autostartBox",   "passLog",         "bufferSlider",
            "sensitivitySlider",  "deadTimeSlider", "lengthFilterBox", "saveTextButton",
            "saveWorkbookButton", "pageTabs",       "lapTable",        "clearNotesButton",
            "notesMemo",          "refreshButton"};
        QStringList visited;
        QWidget* start = Widget("startButton");
        QWidget* w = start;
        // The focus chain is a ring, so the walk ends when it comes back to its start; the test is
        // at the bottom because the walk also begins there. Widgets outside the list are passed
        // over, and a listed one counts only if Tab may stop at it, so one that lost its Tab focus
        // shows up as a gap.
        do {
            if (expected.contains(w->objectName()) && (w->focusPolicy() & Qt::TabFocus))
                visited << w->objectName();
            w = w->nextInFocusChain();
        } while (w != start);
        QCOMPARE(visited, expected);
    }

    // Where the screen has room the window opens at the designed size, the form filling it with no
    // scroll bar; it may be maximised, and then the form keeps its size in the middle.
    void windowOpensAtTheDesignedSizeAndMaximises() {
        QCOMPARE(window->size(), QSize(711, 527));
        QCOMPARE(window->Designed()->size(), QSize(711, 527));
        QCOMPARE(window->Designed()->mapTo(window.get(), QPoint()), QPoint());
        for (auto* bar : window->findChildren<QScrollBar*>()) QVERIFY(!bar->isVisible());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowMaximizeButtonHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(window->maximumSize().width() > 711 && window->maximumSize().height() > 527);
        window->resize(900, 700);
        QCoreApplication::processEvents();
        QCOMPARE(window->Designed()->size(), QSize(711, 527));
        const QRect form(window->Designed()->mapTo(window.get(), QPoint()), window->Designed()->size());
        QVERIFY(std::abs(form.left() - (window->width() - 1 - form.right())) <= 1);
        QVERIFY(std::abs(form.top() - (window->height() - 1 - form.bottom())) <= 1);
        window->showMaximized();
        QTRY_COMPARE(window->frameGeometry(), window->screen()->availableGeometry());
        QCOMPARE(window->Designed()->size(), QSize(711, 527));
    }

    // While the input is silent a red notice stands whole in the window, over no other control, and
    // goes when sound returns. With KORVANE_SCREENSHOT_DIR set, the window is saved there as it shows.
    void soundNoticeShowsInRedWhileTheInputIsSilent() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        fx->device.Stream([](std::int64_t n) { return std::int16_t(n % 22050 < 60 ? 20000 : 0); });
        Form().Ui().startButton.Click();
        fx->RunFor(std::chrono::milliseconds(2300));
        fx->device.StopReturning();
        fx->RunFor(korvane::kCaptureStallAfter + std::chrono::milliseconds(150));
        QCoreApplication::processEvents();
        auto* notice = Widget<QLabel>("soundNotice");
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().startsWith(QStringLiteral("Нет звука: вход «")));
        const QColor ink = notice->palette().color(QPalette::WindowText);
        QVERIFY2(ink.red() >= 180 && ink.green() <= 60 && ink.blue() <= 60, qPrintable(ink.name()));
        QVERIFY(notice->wordWrap());
        QVERIFY(notice->heightForWidth(notice->width()) <= notice->height());
        QVERIFY2(window->Designed()->rect().contains(notice->geometry()),
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(notice->x())
                                .arg(notice->y())
                                .arg(notice->width())
                                .arg(notice->height())));
        for (ui::Control* c : Form().Controls()) {
            QWidget* w = Widget(c->Name().c_str());
            if (w == notice || !w->isVisible() || w->parentWidget() != window->Designed()) continue;
            QVERIFY2(!w->geometry().intersects(notice->geometry()), qPrintable(w->objectName()));
        }
        const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) window->grab().save(dir + QStringLiteral("/outage.png"));
        fx->device.ResumeReturning();
        fx->RunFor(std::chrono::milliseconds(200));
        QCoreApplication::processEvents();
        QVERIFY(!notice->isVisible());
        Form().Ui().stopButton.Click();
    }

    // A position saved on a larger screen opens the window whole on this one; one that fits is kept.
    void placesTheWindowWholeOnTheScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        Form().Ui().Window.SetPositionSet(true);
        Form().Ui().Window.SetLeft(screen.right() - 100);
        Form().Ui().Window.SetTop(screen.bottom() - 10);
        window->PlaceWindow();
        QVERIFY2(screen.contains(QRect(window->pos(), window->size())),
                 qPrintable(QStringLiteral("%1, %2").arg(window->x()).arg(window->y())));
        Form().Ui().Window.SetLeft(screen.left());
        Form().Ui().Window.SetTop(screen.top());
        window->PlaceWindow();
        QCOMPARE(window->pos(), screen.topLeft());
    }

    // The form outlives its window: once the window has gone with its pages, none of them listens to
    // the form any more, and what the form tells reaches nothing that is gone.
    void aWindowThatGoesLeavesNoListenerOnTheForm() {
        MainForm& f = Form();
        QVERIFY(f.ReviewRequested().Listened());
        QVERIFY(f.InputChanged().Listened());
        QVERIFY(f.StartListChanged().Listened());
        QVERIFY(f.SettingsRestored().Listened());
        window.reset();
        QVERIFY(!f.ReviewRequested().Listened());
        QVERIFY(!f.InputChanged().Listened());
        QVERIFY(!f.MeterHeard().Listened());
        QVERIFY(!f.StartListChanged().Listened());
        QVERIFY(!f.SettingsRestored().Listened());
        f.ReviewRequested().Emit();
        f.InputChanged().Emit();
        f.StartListChanged().Emit();
        f.SettingsRestored().Emit();
        f.MeterCaptureFeed(std::vector<std::int16_t>(735, 0));
    }

    // The meter is watched, and so fed, exactly while the input page is on screen: its tab chosen and
    // the window not minimized.
    void theInputPageWatchesTheMeterOnlyWhileOnScreen() {
        MainForm& f = Form();
        QVERIFY(!f.MeterHeard().Listened());
        ClickTab(MainForm::kInputTab);
        QVERIFY(f.MeterHeard().Listened());
        window->showMinimized();
        QTRY_VERIFY(!f.MeterHeard().Listened());
        window->showNormal();
        QTRY_VERIFY(f.MeterHeard().Listened());
        ClickTab(0);
        QVERIFY(!f.MeterHeard().Listened());
    }

    void captionAndTitleComeFromTheForm() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Korvane v0.7"));
        Form().Ui().Window.SetCaption("Заезд");
        QCOMPARE(window->windowTitle(), QStringLiteral("Заезд"));
    }

    // A label's hint is its widget's tooltip, and goes with it.
    void labelHintIsItsTooltip() {
        Form().Ui().bestLapLabel.SetHint("Точно: 1:04.880");
        QCOMPARE(Widget<QLabel>("bestLapLabel")->toolTip(), QStringLiteral("Точно: 1:04.880"));
        Form().Ui().bestLapLabel.SetHint("");
        QVERIFY(Widget<QLabel>("bestLapLabel")->toolTip().isEmpty());
    }

    // Each title as the window system shows it, after Qt added the application's display name to it
    // (it does to a title that does not already end with that name): the form's text, said once.
    void titlesNameTheProgramOnce_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("window") << QStringLiteral("Korvane v0.7");
        QTest::newRow("window, no sound")
            << QStringLiteral("Korvane v0.7 — нет звука: вход «mic» не отвечает");
        QTest::newRow("save dialog") << QStringLiteral("Сохранить файл");
        QTest::newRow("message box") << QStringLiteral("Korvane v0.7");
    }
    void titlesNameTheProgramOnce() {
        QFETCH(QString, title);
        const QString name = QGuiApplication::applicationDisplayName();
        const QString shown = name.isEmpty() || title.endsWith(name) ? title : title + " — " + name;
        QCOMPARE(shown, title);
    }

    // Every header text of the two grids shows whole within its column, in the font it is drawn in,
    // the lap columns of a ride included: with the fonts the window fitted, and with the larger cell
    // fonts another desktop font can give (its digits fitted to the column, its Cyrillic wider).
    void headerTextsShowWhole_data() {
        QTest::addColumn<int>("pixels");
        QTest::newRow("as fitted") << 0;
        QTest::newRow("11 px") << 11;
        QTest::newRow("13 px") << 13;
        QTest::newRow("16 px") << 16;
    }
    void headerTextsShowWhole() {
        QFETCH(int, pixels);
        LapTable& lap = Form().Laps();
        lap.SetColCount(4);
        lap.SetCell(1, 0, "Круг 1");
        lap.SetCell(2, 0, "Круг 22");
        lap.SetCell(3, 0, "Круг 333");
        for (const QString& name : {QStringLiteral("lapTable"), QStringLiteral("passLog")}) {
            QTableView* grid = Grid(name);
            QHeaderView* header = grid->horizontalHeader();
            if (pixels > 0) {
                QFont larger = header->font();
                larger.setPixelSize(pixels);
                header->setFont(larger);
            }
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int col = 0; col < grid->model()->columnCount(); ++col) {
                const QString text = grid->model()->headerData(col, Qt::Horizontal).toString();
                const QVariant font = grid->model()->headerData(col, Qt::Horizontal, Qt::FontRole);
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : header->font());
                QVERIFY2(metrics.horizontalAdvance(text) + 2 * margin <= header->sectionSize(col),
                         qPrintable(QStringLiteral("%1 %2: «%3» %4 px in %5")
                                        .arg(name)
                                        .arg(col)
                                        .arg(text)
                                        .arg(metrics.horizontalAdvance(text) + 2 * margin)
                                        .arg(header->sectionSize(col))));
                // Smaller only where needed: the grid's own font where it fits.
                if (font.isValid()) {
                    const QFontMetrics own(header->font());
                    // The section's last pixel is its dividing line.
                    QVERIFY(own.horizontalAdvance(text) + 2 * margin >= header->sectionSize(col));
                    QVERIFY(font.value<QFont>().pixelSize() >= 6);
                }
            }
        }
    }

    // Every time in the two grids shows whole in the font it is drawn in: the cell holds the text's width,
    // fractions of a pixel included, within the margins the item's text keeps from its edges.
    void timesInTheGridsShowWhole() {
        for (int lap = 0; lap < 6; ++lap) {
            for (int rider = 0; rider < 12; ++rider)
                Form().AddPass(FormatPassTime(2654 + lap * 2700 + rider * 113 + (lap == 5 ? 360000 : 0)),
                               std::to_string(rider + 3));
        }
        QCoreApplication::processEvents();
        for (const QString& name : {QStringLiteral("lapTable"), QStringLiteral("passLog")}) {
            QTableView* grid = Grid(name);
            const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
            int times = 0;
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                for (int col = 0; col < grid->model()->columnCount(); ++col) {
                    const QModelIndex index = grid->model()->index(row, col);
                    const QString text = index.data().toString();
                    if (!ParsePassTime(qt::ToCore(text))) continue;
                    ++times;
                    const QVariant font = index.data(Qt::FontRole);
                    const QFont drawn = font.isValid() ? font.value<QFont>() : grid->font();
                    const qreal room = grid->visualRect(index).width() - 2 * margin;
                    QVERIFY2(QFontMetricsF(drawn).horizontalAdvance(text) <= room,
                             qPrintable(QStringLiteral("%1 %2,%3: «%4» %5 px in %6")
                                            .arg(name)
                                            .arg(col)
                                            .arg(row)
                                            .arg(text)
                                            .arg(QFontMetricsF(drawn).horizontalAdvance(text))
                                            .arg(room)));
                    QCOMPARE(QFontMetrics(drawn).elidedText(text, Qt::ElideRight, static_cast<int>(room)),
                             text);
                }
            }
            QVERIFY2(times >= 72, qPrintable(name));
        }
        const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) window->grab().save(dir + QStringLiteral("/lap-table.png"));
    }

    // The statistics page of a ride of twelve riders: the table shows the rows the chart leaves room for,
    // a few at least, and every label of the chart shows whole and apart from the others. Passes added by
    // hand have no sound, and the legend of the mark they get takes a line from the table.
    void statisticsShowsRowsAndWholeLabels_data() {
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<int>("rows");
        QTest::newRow("stamped") << false << 3;
        QTest::newRow("added by hand") << true << 2;
    }
    void statisticsShowsRowsAndWholeLabels() {
        QFETCH(bool, byHand);
        QFETCH(int, rows);
        if (byHand) {
            for (int lap = 0; lap < 4; ++lap) {
                for (int rider = 0; rider < 12; ++rider)
                    Form().AddPass(FormatPassTime(2654 + lap * 2700 + rider * 113),
                                   std::to_string(rider + 3));
            }
        } else {
            // A click on the line every half second from 0.25 s on; the numbers typed ahead.
            fx->device.Stream([](std::int64_t n) { return std::int16_t(n % 11025 == 5512 ? 20000 : 0); });
            Form().Ui().deadTimeSlider.SetPosition(1);
            test::RideCells(Form().CurrentRide()).SetRowCount(50);
            for (int k = 1; k <= 48; ++k)
                Form().Ui().passLog.UserEdit(0, k, std::to_string((k - 1) % 12 + 3));
            Form().Ui().startButton.Click();
            fx->RunFor(std::chrono::milliseconds(24100));
            Form().Ui().stopButton.Click();
            QCOMPARE(Form().CurrentRide().NextRow(), 49);
        }
        ClickTab(2);
        fx->RunFor(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) window->grab().save(dir + QStringLiteral("/statistics.png"));
        auto* page = window->findChild<StatisticsPage*>();
        QVERIFY(page && page->isVisible());
        QCOMPARE(page->ExactLegend()->isVisible(), byHand);
        QCOMPARE(page->Table()->model()->rowCount(), 12);
        QTableView* table = page->Table();
        int whole = 0;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (table->viewport()->rect().contains(table->visualRect(table->model()->index(r, 0)))) ++whole;
        }
        QVERIFY2(whole >= rows, qPrintable(QString::number(whole)));
        auto* chart = page->findChild<QChartView*>();
        for (QAbstractAxis* axis : page->Chart()->axes()) QVERIFY(!axis->labelsTruncated());
        QList<QGraphicsTextItem*> texts;
        for (QGraphicsItem* item : chart->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text && text->isVisible() && !text->toPlainText().isEmpty()) texts << text;
        }
        QVERIFY(texts.size() >= 12);
        for (qsizetype a = 0; a < texts.size(); ++a) {
            const QString one = texts[a]->toPlainText();
            QVERIFY2(!one.contains(QStringLiteral("...")) && !one.contains(QChar(0x2026)), qPrintable(one));
            for (qsizetype b = a + 1; b < texts.size(); ++b) {
                QVERIFY2(
                    !texts[a]->sceneBoundingRect().intersects(texts[b]->sceneBoundingRect()),
                    qPrintable(QStringLiteral("%1 %2 / %3 %4")
                                   .arg(one, ToText(texts[a]->sceneBoundingRect()), texts[b]->toPlainText(),
                                        ToText(texts[b]->sceneBoundingRect()))));
            }
        }
    }

    // Every caption can be drawn in its font, and none is cut off or runs into its neighbour.
    void captionsShowWhole() {
        for (ui::Control* c : Form().Controls()) {
            QWidget* w = Widget(c->Name().c_str());
            QString text;
            // The room starts as the full width; buttons and check boxes then give up 4 and 18 px
            // for what they draw beside their text.
            int room = w->width();
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                text = button->text();
                room -= 4;
            } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
                text = box->text();
                room -= 18;
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                text = group->title();
            }
            // Kinds not handled above leave the text empty and are skipped, as is a label that
            // shows nothing at the start.
            if (text.isEmpty()) continue;
            const QFontMetrics metrics(w->font());
            // Two Cyrillic letters, a capital and a small one, stand for the alphabet. If the font
            // lacks them, its widths say nothing about the text really drawn.
            QVERIFY2(metrics.inFontUcs4(U'Ж') && metrics.inFontUcs4(U'ы'), c->Name().c_str());
            QVERIFY2(metrics.horizontalAdvance(text) <= room, c->Name().c_str());
        }
        // The clock and its hundredths stand side by side.
        for (auto [clock, hundredths] : {std::pair{"elapsedLabel", "elapsedHundredthsLabel"},
                                         std::pair{"remainingLabel", "remainingHundredthsLabel"}}) {
            QVERIFY(Widget(clock)->geometry().right() < Widget(hundredths)->geometry().left());
        }
    }

    // Whatever a clock shows, long rides and a finished one included, it never runs into its hundredths
    // nor out of its frame, and its text is drawn whole.
    void clocksNeverRunIntoTheirHundredths_data() {
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("hundredths");
        QTest::newRow("start") << "00:00:00"
                               << ":00";
        QTest::newRow("hundredHours") << "100:00:00"
                                      << ":99";
        QTest::newRow("longestRide") << "1666:38:58"
                                     << ":32";
        QTest::newRow("afterTheEnd") << "0-1:59:59"
                                     << ":99";
        QTest::newRow("wide") << "8888:88:88"
                              << ":88";
    }
    void clocksNeverRunIntoTheirHundredths() {
        QFETCH(QString, clock);
        QFETCH(QString, hundredths);
        MainForm& f = Form();
        const int designed = Widget("elapsedLabel")->font().pixelSize();
        for (auto [lead, part] : {std::pair{&f.Ui().elapsedLabel, &f.Ui().elapsedHundredthsLabel},
                                  std::pair{&f.Ui().remainingLabel, &f.Ui().remainingHundredthsLabel}}) {
            lead->SetCaption(qt::ToCore(clock));
            part->SetCaption(qt::ToCore(hundredths));
            auto* leadWidget = Widget<QLabel>(lead->Name().c_str());
            auto* partWidget = Widget<QLabel>(part->Name().c_str());
            for (QLabel* label : {leadWidget, partWidget}) {
                QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <=
                             label->contentsRect().width(),
                         qPrintable(label->objectName()));
            }
            QVERIFY(leadWidget->geometry().right() < partWidget->geometry().left());
            QVERIFY(partWidget->geometry().right() < partWidget->parentWidget()->width() - 1);
            QCOMPARE(leadWidget->font(), partWidget->font());
        }
        // Back to the start, the clock takes its full size again.
        f.Ui().elapsedLabel.SetCaption("00:00:00");
        f.Ui().elapsedHundredthsLabel.SetCaption(":00");
        QCOMPARE(Widget("elapsedLabel")->font().pixelSize(), designed);
    }

    // The clocks are set 64 times a second and mostly to what they already show: only a label whose
    // text changed is painted, and the frame behind it is not.
    void onlyAChangedCaptionRepaints() {
        MainForm& f = Form();
        auto* clock = Widget<QLabel>("elapsedLabel");
        auto* hundredths = Widget<QLabel>("elapsedHundredthsLabel");
        QWidget* frame = hundredths->parentWidget();
        PaintCounter paints;
        for (QWidget* w : {static_cast<QWidget*>(clock), static_cast<QWidget*>(hundredths), frame})
            w->installEventFilter(&paints);
        auto settle = [] {
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        };
        settle();
        paints.counts.clear();
        f.Ui().elapsedLabel.SetCaption(f.Ui().elapsedLabel.Caption());
        f.Ui().elapsedHundredthsLabel.SetCaption(f.Ui().elapsedHundredthsLabel.Caption());
        settle();
        QCOMPARE(paints.counts.size(), 0);
        // A new text as wide as the shown one, so that the label keeps its size: under a font whose
        // digits differ in width (Cantarell's) most texts resize it and the frame must show the change.
        const QFontMetrics metrics(hundredths->font());
        QString next;
        for (int n = 37; n < 137 && next.isEmpty(); ++n) {
            const QString text = QStringLiteral(":%1").arg(n % 100, 2, 10, QLatin1Char('0'));
            if (text != hundredths->text() &&
                metrics.horizontalAdvance(text) == metrics.horizontalAdvance(hundredths->text()))
                next = text;
        }
        QVERIFY(!next.isEmpty());
        f.Ui().elapsedHundredthsLabel.SetCaption(qt::ToCore(next));
        settle();
        QCOMPARE(paints.counts.value(hundredths), 1);
        QCOMPARE(paints.counts.value(clock), 0);
        QCOMPARE(paints.counts.value(frame), 0);
        QCOMPARE(hundredths->text(), next);
    }

    void clickReachesTheHandler() {
        Form().Ui().notesMemo.SetText("заметка");
        ClickTab(1);
        QVERIFY(Widget("notesMemo")->isVisible());
        QCOMPARE(Widget<QPlainTextEdit>("notesMemo")->toPlainText(), QStringLiteral("заметка"));
        QTest::mouseClick(Widget("clearNotesButton"), Qt::LeftButton);
        QCOMPARE(Form().Ui().notesMemo.Text(), std::string());
        QCOMPARE(Widget<QPlainTextEdit>("notesMemo")->toPlainText(), QString());
    }

    void typedNotesReachTheMemo() {
        ClickTab(1);
        Type(Widget("notesMemo"), QStringLiteral("№7 упал"));
        QCOMPARE(qt::ToQt(Form().Ui().notesMemo.Text()), QStringLiteral("№7 упал"));
    }

    void tabShowsItsPage_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("lapTable");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<QString>("area");
        QTest::newRow("results") << 0 << true << false << QString();
        QTest::newRow("notes") << 1 << false << true << QString();
        QTest::newRow("statistics") << 2 << false << false << QStringLiteral("StatisticsPage");
        QTest::newRow("input") << 3 << false << false << QStringLiteral("InputPage");
        QTest::newRow("riders") << 4 << false << false << QStringLiteral("RidersPage");
        QTest::newRow("web") << 5 << false << false << QStringLiteral("WebPage");
    }
    void tabShowsItsPage() {
        QFETCH(int, tab);
        QFETCH(bool, lapTable);
        QFETCH(bool, notes);
        QFETCH(QString, area);
        Form().Laps().SetCell(0, 1, "17");
        if (tab == 0) ClickTab(2);  // so that coming back is a change
        ClickTab(tab);
        QCOMPARE(Form().Ui().pageTabs.TabIndex(), tab);
        QCOMPARE(Widget("lapTable")->isVisible(), lapTable);
        QCOMPARE(Widget("notesPanel")->isVisible(), notes);
        QCOMPARE(Widget("notesMemo")->isVisible(), notes);
        for (const char* name : {"StatisticsPage", "InputPage", "RidersPage", "WebPage"}) {
            const QString areaName = QString::fromLatin1(name);
            QVERIFY2(window->PageArea(areaName), name);
            QCOMPARE(window->PageArea(areaName)->isVisible(), areaName == area);
        }
        QCOMPARE(Form().Ui().lapTable.Cell(0, 1), std::string("17"));
    }

    void everyTabShowsWhole() {
        auto* tabs = Widget<qt::TabStrip>("pageTabs");
        QCOMPARE(tabs->count(), 6);
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect rect = tabs->tabRect(i);
            // The strip has to hold all tabs at once, with none reaching beyond its right edge.
            QVERIFY2(rect.right() < tabs->width(), qPrintable(tabs->tabText(i)));
            QVERIFY2(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) < rect.width(),
                     qPrintable(tabs->tabText(i)));
        }
    }

    void pageFillsItsArea() {
        // Made without a parent; SetPage() puts it under the area, and from then on Qt's parent
        // ownership deletes it with the window.
        auto* page = new QWidget;
        window->SetPage(QStringLiteral("InputPage"), page);
        QCOMPARE(page->parentWidget(), window->PageArea(QStringLiteral("InputPage")));
        ClickTab(3);
        QVERIFY(page->isVisible());
        // Compared only after the tab is shown, since a layout need not have sized a page that was
        // never visible.
        QCOMPARE(page->size(), window->PageArea(QStringLiteral("InputPage"))->size());
        ClickTab(0);
        QVERIFY(!page->isVisible());
        QVERIFY(!window->PageArea(QStringLiteral("NoSuchPage")));
    }

    void sliderKeysMoveTheTrackBar_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right") << int(Qt::Key_Right) << 1 << "60";
        QTest::newRow("page") << int(Qt::Key_PageUp) << 2 << "110";
        QTest::newRow("end") << int(Qt::Key_End) << 10 << "510";
    }
    void sliderKeysMoveTheTrackBar() {
        QFETCH(int, key);
        QFETCH(int, position);
        QFETCH(QString, shown);
        QTest::keyClick(Widget("bufferSlider"), static_cast<Qt::Key>(key));
        QCOMPARE(Form().Ui().bufferSlider.Position(), position);
        QCOMPARE(Widget<QLabel>("bufferReadout")->text(), shown);
    }

    void checkBoxFollowsItsControl() {
        auto* box = Widget<QCheckBox>("lengthFilterBox");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(Form().Ui().lengthFilterBox.Checked());
        Form().Ui().lengthFilterBox.SetChecked(false);
        QVERIFY(!box->isChecked());
    }

    // A click the program refuses (Autostart with no sound input to open): the box shows what the program
    // decided, not what the click toggled; a click it takes shows taken.
    void checkBoxShowsWhatTheProgramDecided() {
        auto* box = Widget<QCheckBox>("autostartBox");
        fx->device.refuseOpen = "нет звукового входа";
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!Form().Ui().autostartBox.Checked());
        QVERIFY(!box->isChecked());
        QCOMPARE(fx->dialogs.boxes.size(), size_t(1));
        QCOMPARE(fx->dialogs.boxes[0].kind, std::string("error"));

        fx->device.refuseOpen.reset();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(Form().Ui().autostartBox.Checked());
        QVERIFY(box->isChecked());
    }

    void lampsIgnoreTheUser() {
        auto* lamp = Widget<QRadioButton>("passLamp");
        QTest::mouseClick(lamp, Qt::LeftButton, {}, QPoint(8, lamp->height() / 2));
        QVERIFY(!lamp->isChecked());
        QVERIFY(!Form().Ui().passLamp.Checked());
        Form().Ui().passLamp.SetChecked(true);
        QVERIFY(lamp->isChecked());
        QVERIFY(!Widget<QRadioButton>("signalLamp")->isChecked());
    }

    void coreChangesReachTheWidgets() {
        MainForm& f = Form();
        f.Ui().rideLengthEdit.SetText(
            "90");  // first: the change resets the race, clock texts and pass log included
        f.Ui().startButton.SetCaption("Пуск");
        f.Ui().resetButton.SetEnabled(false);
        f.Ui().elapsedLabel.SetCaption("00:01:02");
        test::RideCells(f.CurrentRide()).SetCell(1, 2, "00:00:05:12");
        f.Laps().SetColCount(2);
        f.Laps().SetCell(1, 0, "Круг 1");
        f.Ui().rideProgress.SetPosition(40);
        f.Ui().autostartBox.SetChecked(true);
        f.Ui().deadTimeSlider.SetPosition(5);
        QCOMPARE(Widget<QPushButton>("startButton")->text(), QStringLiteral("Пуск"));
        QVERIFY(!Widget("resetButton")->isEnabled());
        QCOMPARE(Widget<QLabel>("elapsedLabel")->text(), QStringLiteral("00:01:02"));
        auto* grid = Widget<QTableView>("passLog");
        QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("00:00:05:12"));
        auto* laps = Widget<QTableView>("lapTable");
        QCOMPARE(laps->model()->columnCount(), 2);
        QCOMPARE(laps->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Круг 1"));
        QCOMPARE(Widget<QProgressBar>("rideProgress")->value(), 40);
        QVERIFY(Widget<QCheckBox>("autostartBox")->isChecked());
        QCOMPARE(Widget<QSlider>("deadTimeSlider")->value(), 5);
        QCOMPARE(Widget<QLabel>("deadTimeReadout")->text(), QStringLiteral("0,5"));
        QCOMPARE(Widget<QLineEdit>("rideLengthEdit")->text(), QStringLiteral("90"));
    }

    // Row 0 of a grid is its header and cannot be edited; an edit of a pass-log cell reaches the cell with
    // every keystroke, before the editor closes.
    // While the window is minimized or hidden a running ride changes no widget and paints nothing; seen
    // again, every widget shows what its control holds before the window paints.
    void unseenWindowCatchesUpWhenSeen_data() {
        QTest::addColumn<bool>("minimize");
        QTest::newRow("minimized") << true;
        QTest::newRow("hidden") << false;
    }
    void unseenWindowCatchesUpWhenSeen() {
        QFETCH(bool, minimize);
        MainForm& f = Form();
        auto* clock = Widget<QLabel>("elapsedLabel");
        auto* hundredths = Widget<QLabel>("elapsedHundredthsLabel");
        auto* stop = Widget<QPushButton>("stopButton");
        const QString shownClock = clock->text();
        const QString shownHundredths = hundredths->text();
        QVERIFY(!stop->isEnabled());
        minimize ? window->showMinimized() : window->hide();
        QCoreApplication::processEvents();
        PaintCounter paints;
        for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(&paints);

        f.Ui().startButton.Click();
        fx->RunFor(std::chrono::milliseconds(2370));
        QCoreApplication::processEvents();
        QCOMPARE(f.Ui().elapsedLabel.Caption(), std::string("00:00:02"));
        QCOMPARE(clock->text(), shownClock);
        QCOMPARE(hundredths->text(), shownHundredths);
        QVERIFY(!stop->isEnabled());
        QCOMPARE(paints.counts.size(), 0);

        // Shown again, up to date before any paint or event.
        minimize ? window->showNormal() : window->show();
        QCOMPARE(clock->text(), QStringLiteral("00:00:02"));
        QVERIFY(stop->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (ui::Control* c : f.Controls()) {
            if (c->Kind() != ui::ControlKind::Label) continue;
            auto& label = static_cast<ui::Label&>(*c);
            QCOMPARE(Widget<QLabel>(c->Name().c_str())->text(), qt::ToQt(label.Caption()));
        }
        QCOMPARE(Widget<QProgressBar>("rideProgress")->value(), f.Ui().rideProgress.Position());
        QVERIFY(!Widget("startButton")->isEnabled());
        // Seen, it follows the ride again at once.
        fx->RunFor(std::chrono::milliseconds(1000));
        QCOMPARE(clock->text(), QStringLiteral("00:00:03"));
        QVERIFY(hundredths->geometry().left() > clock->geometry().right());
        f.Ui().stopButton.Click();
    }

    void passLogEditReachesTheCell() {
        auto* grid = Widget<QTableView>("passLog");
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Участник №"));
        QCOMPARE(grid->model()->rowCount(), 4);
        QVERIFY(grid->horizontalHeader()->isVisible());
        const QModelIndex first = grid->model()->index(0, 0);
        grid->setCurrentIndex(first);
        grid->edit(first);
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(first));
        QVERIFY(editor);
        Type(editor, QStringLiteral("12"));
        QCOMPARE(Form().Ui().passLog.Cell(0, 1), std::string("12"));
        QCOMPARE(Form().Ui().passLog.Cell(0, 0), std::string("Участник №"));
        // Typing inside the text keeps the cursor where it is.
        editor->setCursorPosition(1);
        Type(editor, QStringLiteral("3"));
        QCOMPARE(Form().Ui().passLog.Cell(0, 1), std::string("132"));
        QCOMPARE(editor->cursorPosition(), 2);
    }

    // However the operator gets into a cell, every key typed at once goes into it, and so does every key
    // typed after the double-click interval (which once opened a second, late editor over the first).
    void keysTypedIntoACellAreNeverLost_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("typedLater");
        QTest::addColumn<QString>("cellLater");
        for (const char* grid : {"passLog", "lapTable"}) {
            const QByteArray prefix = QByteArray(grid) + "/";
            // The cell holds 41 at first, so 42 and not 4142 shows that typing replaces the old
            // text; the later 7 has to be appended, 427, which shows that the same editor is still
            // open.
            QTest::newRow(prefix + "click") << QString(grid) << "click"
                                            << "42"
                                            << "42"
                                            << "7"
                                            << "427";
            QTest::newRow(prefix + "clickOnTheSelectedCell") << QString(grid) << "selectedClick"
                                                             << "42"
                                                             << "42"
                                                             << "7"
                                                             << "427";
            QTest::newRow(prefix + "clickOnTheSelectedCellFraction") << QString(grid) << "selectedClick"
                                                                     << "70.15"
                                                                     << "70.15"
                                                                     << ""
                                                                     << "70.15";
            QTest::newRow(prefix + "doubleClick") << QString(grid) << "doubleClick"
                                                  << "42"
                                                  << "42"
                                                  << "7"
                                                  << "427";
        }
    }
    void keysTypedIntoACellAreNeverLost() {
        QFETCH(QString, grid);
        QFETCH(QString, gesture);
        QFETCH(QString, typed);
        QFETCH(QString, cell);
        QFETCH(QString, typedLater);
        QFETCH(QString, cellLater);
        QTableView* view = Grid(grid);
        CoreGrid(grid).SetCell(0, 1, "41");
        const QPoint at = CellPoint(view, 0, 1);
        if (gesture == QStringLiteral("doubleClick")) {
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            if (gesture == QStringLiteral("selectedClick")) {
                // Proves that the first click selected the cell, so that the second is really a
                // click on a selected one.
                QVERIFY(view->selectionModel()->isSelected(view->model()->index(0, 0)));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            }
        }
        TypeAtFocus(typed);
        QCOMPARE(qt::ToQt(CoreGrid(grid).Cell(0, 1)), cell);
        // Qt can delay the edit that a click on a selected cell starts until the double-click
        // interval is over, so the wait goes past that moment before typing goes on.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        TypeAtFocus(typedLater);
        QCOMPARE(qt::ToQt(CoreGrid(grid).Cell(0, 1)), cellLater);
    }

    // F9 stamps a pass by hand wherever the focus is, also while a number is typed into a cell: the typed
    // text stays in the editor and in the cell, and the editor takes the next keys.
    void manualPassKeyWorksWhateverHasTheFocus() {
        QTableView* view = Grid("passLog");
        Form().Ui().startButton.Click();
        fx->RunFor(std::chrono::milliseconds(500));
        Widget("rideLengthEdit")->setFocus();
        KeyAtFocus(Qt::Key_F9);
        QCOMPARE(Form().CurrentRide().NextRow(), 2);
        QCOMPARE(Form().Ui().passLog.RowNote(1), std::string(Ride::kManualNote));
        view->setFocus();
        KeyAtFocus(Qt::Key_F9);
        QCOMPARE(Form().CurrentRide().NextRow(), 3);
        // Shown as manual without another text: a tooltip and a colour.
        const QModelIndex time = view->model()->index(0, 1);
        QCOMPARE(time.data(Qt::ToolTipRole).toString(), qt::ToQt(Ride::kManualNote));
        QVERIFY(time.data(Qt::ForegroundRole).isValid());
        QCOMPARE(time.data().toString(), qt::ToQt(Form().Ui().passLog.Cell(1, 1)));

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(view, 0, 3));
        TypeAtFocus("4");
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        KeyAtFocus(Qt::Key_F9);
        QCOMPARE(Form().CurrentRide().NextRow(), 4);
        QCOMPARE(Form().Ui().passLog.RowNote(3), std::string(Ride::kManualNote));
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->text(), QStringLiteral("4"));
        TypeAtFocus("2");
        KeyAtFocus(Qt::Key_Return);
        QCOMPARE(Form().Ui().passLog.Cell(0, 3), std::string("42"));
        QCOMPARE(Form().Ui().lapTable.Cell(0, 1), std::string("42"));
        QCOMPARE(Form().Ui().lapTable.Cell(1, 1), Form().Ui().passLog.Cell(1, 3));
        // The button does it too.
        QTest::mouseClick(Widget<QPushButton>("manualPassButton"), Qt::LeftButton);
        QCOMPARE(Form().CurrentRide().NextRow(), 5);
    }

    // Delete and the context menu strike the selected rows and return them; the model draws them struck.
    void strikesReachTheCoreAndAreDrawnStruck() {
        auto* view = Widget<qt::GridView>("passLog");
        Form().Ui().startButton.Click();
        for (int k = 1; k <= 3; ++k) {
            Form().Ui().passLog.UserEdit(0, k, std::to_string(k + 6));
            StampPass();
        }
        QCOMPARE(Form().CurrentRide().NextRow(), 4);
        view->setFocus();
        view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
        view->selectionModel()->select(view->model()->index(2, 1), QItemSelectionModel::Select);
        KeyAtFocus(Qt::Key_Delete);
        QVERIFY(Form().Ui().passLog.RowStruck(1));
        QVERIFY(!Form().Ui().passLog.RowStruck(2));
        QVERIFY(Form().Ui().passLog.RowStruck(3));
        for (int col = 0; col < 2; ++col) {
            QVERIFY(qvariant_cast<QFont>(view->model()->index(0, col).data(Qt::FontRole)).strikeOut());
            QCOMPARE(qvariant_cast<QBrush>(view->model()->index(0, col).data(Qt::ForegroundRole)).color(),
                     QColor(Qt::gray));
        }
        QVERIFY(!qvariant_cast<QFont>(view->model()->index(1, 0).data(Qt::FontRole)).strikeOut());
        QCOMPARE(Form().Ui().lapTable.Cell(0, 1), std::string("8"));

        view->selectionModel()->clearSelection();
        view->selectionModel()->select(view->model()->index(2, 0), QItemSelectionModel::Select);
        std::unique_ptr<QMenu> menu = view->MakeRowMenu();
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        QCOMPARE(texts, (QStringList{"Добавить отсечку…", "Удалить отсечку", "Вернуть отсечку"}));
        QVERIFY(!menu->actions()[1]->isEnabled());
        menu->actions()[2]->trigger();
        QVERIFY(!Form().Ui().passLog.RowStruck(3));
        QVERIFY(Form().Ui().passLog.RowStruck(1));
        QVERIFY(!qvariant_cast<QFont>(view->model()->index(2, 0).data(Qt::FontRole)).strikeOut());
        // The lap table has no such corrections.
        QVERIFY(!Widget<qt::GridView>("lapTable")->MakeRowMenu());
    }

    void contextMenuAddsAPassOrSaysWhyNot() {
        auto* view = Widget<qt::GridView>("passLog");
        Form().Ui().startButton.Click();
        StampPass();
        StampPass();
        std::vector<std::string> answer = {"5", "00:00:00:01"};
        view->SetRowAsker([&answer] { return std::optional<std::vector<std::string>>(answer); });
        view->MakeRowMenu()->actions()[0]->trigger();
        QCOMPARE(Form().CurrentRide().NextRow(), 4);
        QCOMPARE(Form().Ui().passLog.Cell(0, 1), std::string("5"));
        QCOMPARE(Form().Ui().passLog.Cell(1, 1), std::string("00:00:00:01"));
        QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("00:00:00:01"));
        QCOMPARE(Form().Ui().lapTable.Cell(1, 1), std::string("00:00:00:01"));
        answer = {"5", "1:2"};
        view->MakeRowMenu()->actions()[0]->trigger();
        QCOMPARE(Form().CurrentRide().NextRow(), 4);
        QVERIFY(!fx->dialogs.boxes.empty());
        QCOMPARE(QString::fromStdString(fx->dialogs.boxes.back().kind), QStringLiteral("error"));
    }

    // A time the log refuses leaves the dialog open with what was typed and the reason said; corrected,
    // it goes in and the dialog closes.
    void refusedPassKeepsTheDialogAndWhatWasTyped() {
        auto* view = Widget<qt::GridView>("passLog");
        Form().Ui().startButton.Click();
        StampPass();
        StampPass();
        bool openAfterRefusal = false;
        QString timeAfterRefusal;
        QString numberAfterRefusal;
        bool closedAfterCorrection = false;
        WhenShown<QDialog>([&](QDialog& dialog) {
            QLineEdit* time = nullptr;
            QLineEdit* number = nullptr;
            for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
                (edit->placeholderText().isEmpty() ? number : time) = edit;
            QPushButton* add = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            if (!time || !number || !add) return dialog.reject();
            Type(time, QStringLiteral("1:2"));
            Type(number, QStringLiteral("5"));
            QTest::mouseClick(add, Qt::LeftButton);
            QCoreApplication::processEvents();
            openAfterRefusal = dialog.isVisible();
            timeAfterRefusal = time->text();
            numberAfterRefusal = number->text();
            if (!openAfterRefusal) return;
            time->clear();
            Type(time, QStringLiteral("00:00:00:01"));
            QTest::mouseClick(add, Qt::LeftButton);
            closedAfterCorrection = !dialog.isVisible();
            if (!closedAfterCorrection) dialog.reject();
        });
        view->MakeRowMenu()->actions()[0]->trigger();

        QVERIFY(openAfterRefusal);
        QCOMPARE(timeAfterRefusal, QStringLiteral("1:2"));
        QCOMPARE(numberAfterRefusal, QStringLiteral("5"));
        QVERIFY(!fx->dialogs.boxes.empty());
        QCOMPARE(QString::fromStdString(fx->dialogs.boxes.front().kind), QStringLiteral("error"));
        QVERIFY(
            QString::fromStdString(fx->dialogs.boxes.front().text).startsWith("Отсечка не добавлена: «1:2»"));
        QVERIFY(closedAfterCorrection);
        QCOMPARE(fx->dialogs.boxes.size(), size_t(1));
        QCOMPARE(Form().CurrentRide().NextRow(), 4);
        QCOMPARE(Form().Ui().passLog.Cell(0, 1), std::string("5"));
        QCOMPARE(Form().Ui().passLog.Cell(1, 1), std::string("00:00:00:01"));
    }

    // A number typed ahead while passes come in, then the next one after Enter and the down key.
    void typingGoesOnWhilePassesArrive() {
        QTableView* view = Grid("passLog");
        Form().Ui().startButton.Click();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(view, 0, 3));
        TypeAtFocus("1");
        StampPass();
        TypeAtFocus("5");
        StampPass();
        TypeAtFocus("0");
        KeyAtFocus(Qt::Key_Return);
        TypeAtFocus("7");
        StampPass();
        KeyAtFocus(Qt::Key_Down);
        TypeAtFocus("8");
        QCOMPARE(Form().CurrentRide().NextRow(), 4);
        QCOMPARE(Form().Ui().passLog.Cell(0, 3), std::string("150"));
        QCOMPARE(Form().Ui().passLog.Cell(0, 4), std::string("7"));
        QCOMPARE(Form().Ui().passLog.Cell(0, 5), std::string("8"));
    }

    // Enter ends a number and goes to the row below, as in a spreadsheet, and so does the down key; going
    // down from the last row adds one, so numbers are typed ahead as far as the operator likes, each into
    // a row of its own.
    void numbersTypedAheadGoOneARow_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("enter") << "7\n12\n23\n" << QStringList{"7", "12", "23"};
        QTest::newRow("enterPastTheEmptyRows") << "31\n45\n58\n61\n72\n83\n"
                                               << QStringList{"31", "45", "58", "61", "72", "83"};
        QTest::newRow("downPastTheEmptyRows")
            << "31v45v58v61v72v83v" << QStringList{"31", "45", "58", "61", "72", "83"};
        QTest::newRow("enterOnAnEmptyCellSkipsIt") << "5\n\n6" << QStringList{"5", "", "6"};
    }
    void numbersTypedAheadGoOneARow() {
        QFETCH(QString, typed);
        QFETCH(QStringList, numbers);
        QTableView* view = Grid("passLog");
        Form().Ui().startButton.Click();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(view, 0, 1));
        for (const QChar ch : typed) {
            if (ch == QLatin1Char('\n')) {
                KeyAtFocus(Qt::Key_Return);
            } else if (ch == QLatin1Char('v')) {
                KeyAtFocus(Qt::Key_Down);
            } else {
                TypeAtFocus(QString(ch));
            }
        }
        for (int k = 0; k < numbers.size(); ++k)
            QCOMPARE(qt::ToQt(Form().Ui().passLog.Cell(0, k + 1)), numbers[k]);
        QVERIFY(Form().Ui().passLog.Cell(0, static_cast<int>(numbers.size()) + 1).empty());
        // A row below the last number is there to go on typing into.
        QVERIFY(Form().Ui().passLog.RowCount() > numbers.size() + 1);
        // Each number is the number of its own pass.
        for (int k = 0; k < numbers.size(); ++k) StampPass();
        QCOMPARE(Form().CurrentRide().NextRow(), static_cast<int>(numbers.size()) + 1);
        for (int k = 0; k < numbers.size(); ++k) {
            QCOMPARE(qt::ToQt(Form().Ui().passLog.Cell(0, k + 1)), numbers[k]);
            QVERIFY(!Form().Ui().passLog.Cell(1, k + 1).empty());
        }
    }

    // The lap table has no rows to type ahead into: going down from its last row stays there.
    void lapTableDoesNotGrowDownwards() {
        QTableView* view = Grid("lapTable");
        ClickTab(0);
        const int rows = Form().Ui().lapTable.RowCount();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(view, 0, rows - 1));
        KeyAtFocus(Qt::Key_Down);
        KeyAtFocus(Qt::Key_Return);
        QCOMPARE(Form().Ui().lapTable.RowCount(), rows);
        QCOMPARE(view->currentIndex().row(), rows - 2);
    }

    // The pass log keeps the newest pass and the empty rows below it in view as the race goes on.
    void passLogFollowsTheRace() {
        QTableView* view = Grid("passLog");
        QScrollBar* bar = view->verticalScrollBar();
        Form().Ui().startButton.Click();
        for (int pass = 1; pass <= 30; ++pass) {
            StampPass();
            QVERIFY2(LastRowInView(view), qPrintable(QString::number(pass)));
        }
        QVERIFY(bar->value() > 0);

        // Scrolled up on purpose, the operator keeps what he reads; back at the end, it follows again.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        const int readingAt = bar->value();
        StampPass();
        QCOMPARE(bar->value(), readingAt);
        QVERIFY(!LastRowInView(view));
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        StampPass();
        QVERIFY(LastRowInView(view));
    }

    // The row the operator types into stays where it is while passes come; the view catches up once he
    // has left the grid.
    void passLogWaitsWhileTheOperatorEdits() {
        QTableView* view = Grid("passLog");
        QScrollBar* bar = view->verticalScrollBar();
        Form().Ui().startButton.Click();
        for (int pass = 1; pass <= 14; ++pass) StampPass();
        const int lastPass = Form().CurrentRide().NextRow() - 1;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(view, 0, lastPass));
        TypeAtFocus("3");
        const int editingAt = bar->value();
        StampPass();
        StampPass();
        QCOMPARE(bar->value(), editingAt);
        TypeAtFocus("8");
        KeyAtFocus(Qt::Key_Return);
        QCOMPARE(Form().Ui().passLog.Cell(0, lastPass), std::string("38"));
        // Between two numbers the operator is still in the grid: it stays where it is.
        StampPass();
        QCOMPARE(bar->value(), editingAt);
        TypeAtFocus("4");
        KeyAtFocus(Qt::Key_Return);
        QCOMPARE(Form().Ui().passLog.Cell(0, lastPass + 1), std::string("4"));
        QCOMPARE(bar->value(), editingAt);
        // Once he has left it, the pointer and the focus, it shows the newest passes again.
        QTest::mouseMove(Widget("stopButton"));
        Widget("stopButton")->setFocus();
        QTRY_VERIFY(LastRowInView(view));
    }

    void rideTimeTakesOnlyDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("digit") << "5" << 0 << "605";
        QTest::newRow("letter") << "a" << 0 << "60";
        QTest::newRow("minus") << "-" << 0 << "60";
        QTest::newRow("space") << " " << 0 << "60";
        QTest::newRow("cyrillic") << "ж" << 0 << "60";
        QTest::newRow("enter") << "" << int(Qt::Key_Return) << "60";
        QTest::newRow("backspace") << "" << int(Qt::Key_Backspace) << "6";
    }
    void rideTimeTakesOnlyDigits() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, text);
        auto* edit = Widget<QLineEdit>("rideLengthEdit");
        edit->setFocus();
        edit->end(false);
        // A change of the ride time resets the race and so empties the pass log.
        test::RideCells(Form().CurrentRide()).SetCell(1, 1, "00:00:01:00");
        if (key != 0) {
            QTest::keyClick(edit, static_cast<Qt::Key>(key));
        } else {
            Type(edit, typed);
        }
        QCOMPARE(edit->text(), text);
        QCOMPARE(qt::ToQt(Form().Ui().rideLengthEdit.Text()), text);
        QCOMPARE(Form().Ui().passLog.Cell(1, 1).empty(), text != QStringLiteral("60"));
    }

    // Tab and Shift+Tab leave the ride time; the digits typed next do not reach it.
    void tabLeavesTheRideTime() {
        auto* edit = Widget<QLineEdit>("rideLengthEdit");
        edit->setFocus();
        test::RideCells(Form().CurrentRide()).SetCell(1, 1, "00:00:01:00");
        KeyAtFocus(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Widget("rideLengthSpinner"));
        KeyAtFocus(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Widget("autostartBox"));
        TypeAtFocus("5");
        QCOMPARE(edit->text(), QStringLiteral("60"));
        QCOMPARE(Form().Ui().passLog.Cell(1, 1), std::string("00:00:01:00"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    // A refused change of the ride length leaves the box as it was, typed or stepped.
    void refusedRideTimeShowsTheOldLength() {
        auto* edit = Widget<QLineEdit>("rideLengthEdit");
        Form().Ui().startButton.Click();
        StampPass();
        Form().Ui().stopButton.Click();
        fx->dialogs.answerYes = false;
        edit->setFocus();
        edit->end(false);
        TypeAtFocus("5");
        QCOMPARE(edit->text(), QStringLiteral("60"));
        QTest::mouseClick(Widget<qt::SpinArrows>("rideLengthSpinner")->UpButton(), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("60"));
        QCOMPARE(fx->dialogs.boxes.size(), size_t(2));
        QCOMPARE(Form().CurrentRide().NextRow(), 2);
    }

    // Typing inside the ride length leaves the cursor where it is, and so does the program when it shows
    // the text the box already holds.
    void rideTimeKeepsItsCursor() {
        auto* edit = Widget<QLineEdit>("rideLengthEdit");
        edit->setFocus();
        edit->setCursorPosition(1);
        Type(edit, "5");
        QCOMPARE(edit->text(), QStringLiteral("650"));
        QCOMPARE(edit->cursorPosition(), 2);
        // Any change of the control shows it anew, its text included.
        Form().Ui().rideLengthEdit.SetEnabled(false);
        Form().Ui().rideLengthEdit.SetEnabled(true);
        QCOMPARE(edit->text(), QStringLiteral("650"));
        QCOMPARE(edit->cursorPosition(), 2);
    }

    void arrowsStepTheRideTime() {
        auto* edit = Widget<QLineEdit>("rideLengthEdit");
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QStringLiteral("65"));
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(edit->text(), QStringLiteral("55"));
        auto* arrows = Widget<qt::SpinArrows>("rideLengthSpinner");
        QTest::mouseClick(arrows->UpButton(), Qt::LeftButton);
        QCOMPARE(qt::ToQt(Form().Ui().rideLengthEdit.Text()), QStringLiteral("60"));
        QCOMPARE(edit->text(), QStringLiteral("60"));
    }

    void handlerErrorGoesToTheErrorBox() {
        Form().Ui().refreshButton.OnClick = [] { throw Error("Нельзя"); };
        QTest::mouseClick(Widget("refreshButton"), Qt::LeftButton);
        QCOMPARE(fx->dialogs.boxes.size(), size_t(1));
        QCOMPARE(fx->dialogs.boxes[0].kind, std::string("error"));
        QCOMPARE(fx->dialogs.boxes[0].title, std::string("Korvane v0.7"));
        QCOMPARE(fx->dialogs.boxes[0].text, std::string("Нельзя."));
    }

    // Closing during a ride asks first, No by default: No keeps the window and the ride going.
    void closingDuringARideAsksFirst_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("yes");
        QTest::newRow("running, No") << true << false;
        QTest::newRow("running, Yes") << true << true;
        QTest::newRow("stopped, No") << false << false;
        QTest::newRow("stopped, Yes") << false << true;
    }
    void closingDuringARideAsksFirst() {
        QFETCH(bool, running);
        QFETCH(bool, yes);
        Form().Ui().startButton.Click();
        StampPass();
        if (!running) Form().Ui().stopButton.Click();
        fx->dialogs.boxes.clear();
        fx->dialogs.answerYes = yes;
        QCOMPARE(window->close(), yes);
        QCOMPARE(window->isVisible(), !yes);
        QCOMPARE(fx->dialogs.boxes.size(), size_t(1));
        const test::FakeDialogs::Box& asked = fx->dialogs.boxes[0];
        QCOMPARE(QString::fromStdString(asked.kind), QStringLiteral("question"));
        QVERIFY(asked.noByDefault);
        QVERIFY(QString::fromStdString(asked.text).contains(QStringLiteral("Закрыть программу?")));
        // Refused, the ride goes on as it was.
        if (!yes) QCOMPARE(Form().Ui().secondTick.Enabled(), running);
        QCOMPARE(Form().CurrentRide().NextRow(), 2);
        if (running) Form().Ui().stopButton.Click();
    }

    void closeStoresThePosition() {
        window->move(120, 90);
        QVERIFY(window->close());
        QCOMPARE(Form().Ui().Window.Left(), window->x());
        QCOMPARE(Form().Ui().Window.Top(), window->y());
    }
};

// Supplies main() with the QApplication that widgets need. The test class is defined in this
// source, so its moc output is included after it; without that the class's meta-object would be
// undefined at link time.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
