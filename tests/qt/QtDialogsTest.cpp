/*
 * Checks the file dialogs, message boxes and yes/no questions that qt::QtDialogs shows, by
 * operating the real Qt widgets. The calls under test block until their dialog closes, so a test
 * first arms WhenShown with a callback, then makes the call. The callback runs inside the dialog's
 * event loop, copies what it sees into the test's locals and closes the dialog. Control then
 * returns to the test, which compares those locals and the answer. The working directory and the
 * application's translators are shared by the whole process, so the tests that change them put
 * them back before checking.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "qt/QtDialogs.h"
#include "qt/QtTranslations.h"
#include "ui/SaveDialog.h"

using namespace korvane;

namespace {

// Runs `inspect` on the modal dialog once it is up, from inside its event loop.
template <class D>
void WhenShown(std::function<void(D&)> inspect) {
    // The timer outlives this function, which returns before any dialog exists; qApp owns it until
    // it deletes itself.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        // The cast gives null both when no modal widget is up and when the active one is of
        // another type; either way the next tick tries again.
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before inspect runs: inspect may let events through while the dialog is still
        // active, and another tick would then run it a second time.
        poll->stop();
        // The timer is still emitting timeout here, so its deletion waits for the event loop.
        poll->deleteLater();
        inspect(*dialog);
    });
    poll->start(5);
}

}  // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void filterListBecomesNameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("text") << "txt|.txt" << QStringList{"txt (*.txt)"};
        QTest::newRow("workbook") << "xls|.xls" << QStringList{"xls (*.xls)"};
        // Names and patterns alternate between the bars. The second pair, csv and .csv;.txt,
        // becomes "csv (*.csv *.txt)": a bare extension gets a star, the semicolon turns into a
        // space, and *.* stays as it is.
        QTest::newRow("two") << "Все|*.*|csv|.csv;.txt" << QStringList{"Все (*.*)", "csv (*.csv *.txt)"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void filterListBecomesNameFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, filters);
        QCOMPARE(qt::QtDialogs::NameFilters(filter.toStdString()), filters);
    }

    // Only the first language decides, and only by its language part: ru-UA allows the desktop's
    // dialog, while de-DE followed by ru-RU does not, nor does an empty list.
    void desktopDialogOnlyWhereItSpeaksRussian_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("ru_RU") << QStringList{"ru-RU", "ru"} << true;
        QTest::newRow("ru") << QStringList{"ru"} << true;
        QTest::newRow("ru_UA") << QStringList{"ru-UA"} << true;
        QTest::newRow("de first, ru second") << QStringList{"de-DE", "ru-RU"} << false;
        QTest::newRow("en") << QStringList{"en-US"} << false;
        QTest::newRow("C") << QStringList{"C"} << false;
        QTest::newRow("uk") << QStringList{"uk-UA"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }
    void desktopDialogOnlyWhereItSpeaksRussian() {
        QFETCH(QStringList, languages);
        QFETCH(bool, desktop);
        QCOMPARE(qt::QtDialogs::MayUseDesktopDialog(languages), desktop);
    }

    // Offscreen there is no desktop dialog: where the desktop's one is allowed, Qt's own stands in.
    void saveDialogShowsTheSettingsAndReturnsTheChoice_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("Russian desktop") << QStringList{"ru-RU"} << true;
        QTest::newRow("German desktop") << QStringList{"de-DE"} << false;
    }
    void saveDialogShowsTheSettingsAndReturnsTheChoice() {
        QFETCH(QStringList, languages);
        QFETCH(bool, desktop);
        // One folder for every row: the dialog opens where the previous one was left.
        static QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        ui::SaveDialog save("textSaveDialog", "result", "txt|.txt", 2);
        save.SetTitle("Сохранить как");
        QString title, filter, chosen;
        // Both flags start at the value the checks reject, so the test fails if the callback never
        // ran.
        bool confirms = true;
        bool native = !desktop;
        WhenShown<QFileDialog>([&](QFileDialog& d) {
            title = d.windowTitle();
            filter = d.selectedNameFilter();
            confirms = !d.testOption(QFileDialog::DontConfirmOverwrite);
            native = !d.testOption(QFileDialog::DontUseNativeDialog);
            // QFileDialog makes accept protected, while QDialog has it public; the call is
            // virtual, so QFileDialog's own version still runs.
            static_cast<QDialog&>(d).accept();
        });
        const auto answer = qt::QtDialogs(languages).AskSaveFileName(save);
        // Restored ahead of the checks, because a failing QCOMPARE returns from the function at
        // once and would leave later tests in the temporary folder.
        QDir::setCurrent(previous);
        QCOMPARE(native, desktop);
        QCOMPARE(title, QStringLiteral("Сохранить как"));
        QCOMPARE(filter, QStringLiteral("txt (*.txt)"));
        QVERIFY(!confirms);
        QVERIFY(answer.has_value());
        // The answer is a full path, and the name stays as proposed: no .txt is added to "result".
        QCOMPARE(QString::fromStdString(*answer), QDir(dir.path()).filePath(QStringLiteral("result")));
    }

    void cancelledSaveDialogReturnsNothing() {
        ui::SaveDialog save("workbookSaveDialog", "results", "xls|.xls", 2);
        WhenShown<QFileDialog>([](QFileDialog& d) { d.reject(); });
        QVERIFY(!qt::QtDialogs().AskSaveFileName(save).has_value());
    }

    void boxesShowTitleTextAndIcon_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("icon");
        QTest::newRow("message") << false << int(QMessageBox::NoIcon);
        QTest::newRow("error") << true << int(QMessageBox::Critical);
    }
    void boxesShowTitleTextAndIcon() {
        QFETCH(bool, error);
        QFETCH(int, icon);
        QString title, text, button;
        // No icon has the value -1, whereas NoIcon is 0; starting from 0 would let the "message"
        // row pass without a box having been seen.
        int shownIcon = -1;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            title = box.windowTitle();
            text = box.text();
            shownIcon = box.icon();
            QCOMPARE(box.buttons().size(), 1);
            // Clicking the only button closes the box, which lets the blocked Show call return.
            box.buttons()[0]->click();
        });
        qt::QtDialogs dialogs;
        if (error) {
            dialogs.ShowError("Korvane v0.7", "Ошибка <записи>.");
        } else {
            dialogs.ShowMessage("Korvane v0.7", "Ошибка <записи>.");
        }
        QCOMPARE(title, QStringLiteral("Korvane v0.7"));
        // The angle brackets have to arrive unchanged; text escaped as HTML would differ here.
        QCOMPARE(text, QStringLiteral("Ошибка <записи>."));
        QCOMPARE(shownIcon, icon);
    }

    // Under a Russian locale Qt's own texts are Russian too: the labels and buttons of the file dialog
    // and the standard buttons of a message box.
    void qtTextsFollowTheLocale() {
        QVERIFY(qt::LoadQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia)));
        QStringList texts;
        WhenShown<QFileDialog>([&](QFileDialog& d) {
            // Hidden labels are passed over, since only what the user sees has to be Russian.
            for (const QLabel* label : d.findChildren<QLabel*>())
                if (label->isVisible()) texts << label->text();
            for (const QAbstractButton* button : d.findChildren<QPushButton*>())
                if (button->isVisible()) texts << button->text();
            d.reject();
        });
        qt::QtDialogs().AskSaveFileName(ui::SaveDialog("textSaveDialog", "result", "txt|.txt", 2));
        // This box is never shown: its standard buttons get their texts on creation, so it must be
        // built while the translators are still installed.
        QMessageBox box(QMessageBox::Question, "Korvane v0.7", "?", QMessageBox::Save | QMessageBox::Cancel);
        const QString cancel = box.button(QMessageBox::Cancel)->text();
        // Done before the checks, so that a failure cannot leave the Russian texts in place for
        // the tests that follow. The loop walks a list of its own, which deleting the children
        // does not disturb.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }

        QCOMPARE(cancel, QStringLiteral("Отмена"));
        QVERIFY2(texts.contains(QStringLiteral("Отмена")), qPrintable(texts.join('|')));
        // Two Latin letters in a row count as an untranslated word: "Save" fails, a single letter
        // passes.
        const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
        for (const QString& text : texts) QVERIFY2(!latin.match(text).hasMatch(), qPrintable(text));
    }

    void questionAnswersInRussian_data() {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << "Да" << true;
        QTest::newRow("no") << "Нет" << false;
    }
    void questionAnswersInRussian() {
        QFETCH(QString, click);
        QFETCH(bool, yes);
        QStringList buttons;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            for (QAbstractButton* b : box.buttons()) buttons << b->text();
            // A second loop, so that both captions are noted before a click closes the box. The
            // caption must equal the row's text exactly; one with a mnemonic ampersand would not
            // be clicked.
            for (QAbstractButton* b : box.buttons()) {
                if (b->text() == click) b->click();
            }
        });
        QCOMPARE(qt::QtDialogs().AskYesNo("Korvane v0.7", "Сохранить?"), yes);
        // Sorted so that the comparison does not depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Да", "Нет"}));
    }

    // Enter presses the default button, which AskYesNoDefaultNo makes No; Escape says No either way.
    void enterGivesTheDefaultAnswer_data() {
        QTest::addColumn<bool>("noByDefault");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes by default, Enter") << false << int(Qt::Key_Return) << true;
        QTest::newRow("no by default, Enter") << true << int(Qt::Key_Return) << false;
        // Qt reports the keypad's Enter as a key of its own, apart from Key_Return, so it gets its
        // own row.
        QTest::newRow("no by default, keypad Enter") << true << int(Qt::Key_Enter) << false;
        QTest::newRow("no by default, Escape") << true << int(Qt::Key_Escape) << false;
        QTest::newRow("yes by default, Escape") << false << int(Qt::Key_Escape) << false;
    }
    void enterGivesTheDefaultAnswer() {
        QFETCH(bool, noByDefault);
        QFETCH(int, key);
        QFETCH(bool, yes);
        QString defaultText;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            // Without a default button the text stays empty and the comparison below fails,
            // instead of a null pointer being followed.
            if (box.defaultButton()) defaultText = box.defaultButton()->text();
            QTest::keyClick(&box, static_cast<Qt::Key>(key));
        });
        qt::QtDialogs dialogs;
        const bool answer = noByDefault ? dialogs.AskYesNoDefaultNo("Korvane v0.7", "Сбросить заезд?")
                                        : dialogs.AskYesNo("Korvane v0.7", "Сохранить?");
        QCOMPARE(defaultText, noByDefault ? QStringLiteral("Нет") : QStringLiteral("Да"));
        QCOMPARE(answer, yes);
    }
};

// Creates the QApplication before any test runs; WhenShown relies on it through qApp.
QTEST_MAIN(QtDialogsTest)
#include "QtDialogsTest.moc"
