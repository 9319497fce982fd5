// The window on a machine with or without a font for Russian letters, as fontconfig tells (its ctest
// entries run it under the DejaVu fonts and under a configuration whose only font has none): without
// one, a notice over the form says which package to install; with one, there is no notice and the form
// is as designed. With KORVANE_SCREENSHOT_DIR set, the window is saved there.
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <memory>

#include "qt/FontFit.h"
#include "qt/MainWindow.h"
#include "support/FormFixture.h"

using namespace korvane;

namespace {

// The families fontconfig says cover Russian, as its own command lists them.
QString FontconfigRussianFamilies() {
    QProcess list;
    list.start(QStringLiteral("fc-list"), {QStringLiteral(":lang=ru"), QStringLiteral("family")});
    if (!list.waitForFinished(10000)) qFatal("fc-list did not answer");
    return QString::fromUtf8(list.readAllStandardOutput()).trimmed();
}

}  // namespace

class FontNoticeTest : public QObject {
    Q_OBJECT

  private slots:
    void noticeSaysWhatToInstallOnlyWithoutACyrillicFont() {
        const bool russianFont = !FontconfigRussianFamilies().isEmpty();
        test::FormFixture fx;
        qt::MainWindow window(*fx.form);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* notice = window.findChild<QLabel*>(QStringLiteral("fontNotice"));
        QCOMPARE(qt::MissingCyrillicNotice().isEmpty(), russianFont);
        const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window.grab().save(dir + (russianFont ? QStringLiteral("/with-cyrillic-font.png")
                                                  : QStringLiteral("/without-cyrillic-font.png")));
        if (russianFont) {
            QVERIFY(!notice);
            QCOMPARE(window.Designed()->mapTo(&window, QPoint()), QPoint());
            return;
        }
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().startsWith(QStringLiteral("Нет шрифта с русскими буквами")));
        QVERIFY(notice->text().contains(QStringLiteral("fonts-dejavu-core")));
        // Whole, above the form, the form still its designed size and reachable.
        QVERIFY(notice->heightForWidth(notice->width()) <= notice->height());
        QVERIFY(notice->geometry().bottom() <
                window.Designed()->parentWidget()->mapTo(&window, QPoint()).y());
        QCOMPARE(window.Designed()->size(), QSize(711, 527));
        const QColor ink = notice->palette().color(QPalette::WindowText);
        QVERIFY2(ink.red() >= 180 && ink.green() <= 60 && ink.blue() <= 60, qPrintable(ink.name()));
    }
};

QTEST_MAIN(FontNoticeTest)
#include "FontNoticeTest.moc"
