#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <memory>

#include "qt/MainWindow.h"
#include "qt/Text.h"
#include "support/FormFixture.h"
#include "support/HeardSound.h"
#include "ui/Error.h"

using namespace korvane;

// The window shows what the program holds, at once: the binder's side of every click and keystroke.
class BinderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FormFixture> fx;
    std::unique_ptr<qt::MainWindow> window;

    MainForm& Form() { return *fx->form; }
    template <class W = QWidget>
    W* Widget(const char* name) {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        if (!w) qFatal("no widget %s", name);
        return w;
    }
    // The editor open in the grid, if any.
    static QLineEdit* OpenEditor(QTableView* view) {
        for (QLineEdit* editor : view->findChildren<QLineEdit*>())
            if (editor->isVisible()) return editor;
        return nullptr;
    }
    void ClickBox(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

  private slots:
    void init() {
        fx = std::make_unique<test::FormFixture>();
        window = std::make_unique<qt::MainWindow>(*fx->form);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        window.reset();
        fx.reset();
    }

    // However the program refuses a click on a box, the box shows it unticked right after the click, as
    // the control holds it; nothing but the click's own handling runs in between.
    void checkBoxTheProgramRefusesStaysUnticked_data() {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("handler unticks it") << "handler";
        QTest::newRow("handler unticks it and fails") << "error";
        QTest::newRow("refusal posted by the handler") << "posted";
        // The control is off: a click that got through to the box all the same changes nothing.
        QTest::newRow("control disabled") << "disabled";
    }
    void checkBoxTheProgramRefusesStaysUnticked() {
        QFETCH(QString, refusal);
        ui::CheckBox& control = Form().Ui().lengthFilterBox;
        auto* box = Widget<QCheckBox>("lengthFilterBox");
        QVERIFY(!control.Checked() && !box->isChecked());
        MainForm& f = Form();
        if (refusal == QStringLiteral("handler")) {
            control.OnClick = [&control] { control.SetChecked(false); };
        } else if (refusal == QStringLiteral("error")) {
            control.OnClick = [&control] {
                if (!control.Checked()) return;
                control.SetChecked(false);
                throw Error("Нельзя");
            };
        } else if (refusal == QStringLiteral("posted")) {
            control.OnClick = [&f, &control] { f.PostToSelf([&control] { control.SetChecked(false); }); };
        } else {
            control.SetEnabled(false);
            box->setEnabled(true);
        }
        ClickBox(box);
        QVERIFY(!control.Checked());
        QVERIFY(!box->isChecked());
    }

    // A handler's effect that the program posts to itself is shown when the click or key returns, before
    // the window serves its next event.
    void effectIsShownBeforeTheNextEvent_data() {
        QTest::addColumn<QString>("widget");
        QTest::newRow("button") << "button";
        QTest::newRow("check box") << "checkBox";
    }
    void effectIsShownBeforeTheNextEvent() {
        QFETCH(QString, widget);
        MainForm& f = Form();
        if (widget == QStringLiteral("button")) {
            f.Ui().refreshButton.OnClick = [&f] {
                f.PostToSelf([&f] { f.Ui().refreshButton.SetCaption("Готово"); });
            };
            QTest::mouseClick(Widget("refreshButton"), Qt::LeftButton);
            QCOMPARE(Widget<QPushButton>("refreshButton")->text(), QStringLiteral("Готово"));
        } else {
            f.Ui().lengthFilterBox.OnClick = [&f] {
                f.PostToSelf([&f] { f.Ui().lengthFilterBox.SetCaption("Фильтр включён"); });
            };
            auto* box = Widget<QCheckBox>("lengthFilterBox");
            ClickBox(box);
            QCOMPARE(box->text(), QStringLiteral("Фильтр включён"));
            QVERIFY(box->isChecked());
        }
    }

    // A number typed beside a pass reaches the lap table with the keystroke that typed it.
    void numberTypedAtAPassReachesTheLapTableAtOnce() {
        Form().Ui().startButton.Click();
        test::Hear(Form().Heard(), 1, 900);
        fx->RunFor(std::chrono::milliseconds(100 * Form().Ui().deadTimeSlider.Position() + 100));
        QVERIFY(!Form().Ui().passLog.Cell(1, 1).empty());
        auto* log = Widget<QTableView>("passLog");
        const QModelIndex number = log->model()->index(0, 0);
        log->setCurrentIndex(number);
        log->edit(number);
        auto* editor = qobject_cast<QLineEdit*>(log->indexWidget(number));
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_7);
        const QAbstractItemModel* laps = Widget<QTableView>("lapTable")->model();
        QCOMPARE(laps->index(0, 0).data().toString(), QStringLiteral("7"));
        QCOMPARE(laps->index(0, 1).data().toString(), qt::ToQt(Form().Ui().passLog.Cell(1, 1)));
    }

    // The grids' header row is no cell the operator types into: no gesture opens an editor over it, and
    // it keeps its text; a cell of the grid opens one to the same gestures.
    void onlyTheCellsOpenAnEditor_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("gesture");
        for (const char* grid : {"passLog", "lapTable"}) {
            for (const char* gesture : {"key", "F2"})
                QTest::newRow(QByteArray(grid) + "/" + gesture) << QString(grid) << QString(gesture);
        }
    }
    void onlyTheCellsOpenAnEditor() {
        QFETCH(QString, grid);
        QFETCH(QString, gesture);
        auto* view = Widget<QTableView>(qPrintable(grid));
        ui::StringGrid& core = grid == QStringLiteral("passLog") ? Form().Ui().passLog : Form().Ui().lapTable;
        const std::string header = core.Cell(0, 0);
        QVERIFY(!header.empty());
        QHeaderView* top = view->horizontalHeader();
        const QPoint onHeader(top->sectionViewportPosition(0) + top->sectionSize(0) / 2, top->height() / 2);
        auto key = [&](QWidget* keyed) {
            keyed->setFocus();
            QTest::keyClick(keyed, gesture == QStringLiteral("F2") ? Qt::Key_F2 : Qt::Key_5);
        };
        QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, onHeader);
        key(top);
        QVERIFY(!OpenEditor(view));
        QCOMPARE(core.Cell(0, 0), header);

        const QModelIndex cell = view->model()->index(0, 0);
        view->setCurrentIndex(cell);
        key(view);
        QVERIFY(OpenEditor(view));
        QCOMPARE(OpenEditor(view), qobject_cast<QLineEdit*>(view->indexWidget(cell)));
        QCOMPARE(core.Cell(0, 0), header);
    }
};

QTEST_MAIN(BinderTest)
#include "BinderTest.moc"
