/*
 * Checks which font family is chosen for Cyrillic text, given the desktop's family, whether that
 * one has Cyrillic, and the families that do. Qt Test runs the test slot once for each row of its
 * _data slot.
 */
#include <QTest>

#include "qt/FontFit.h"

using namespace korvane;

class FontFitTest : public QObject {
    Q_OBJECT

  private slots:
    void familyIsOneWithCyrillic_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("desktopHasCyrillic");
        QTest::addColumn<QStringList>("cyrillic");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("desktop's own")
            << "Noto Sans" << true << QStringList{"DejaVu Sans", "Noto Sans"} << "Noto Sans";
        QTest::newRow("DejaVu first")
            << "Bitstream Vera Sans" << false << QStringList{"Cantarell", "DejaVu Sans", "Noto Sans"}
            << "DejaVu Sans";
        // Liberation Mono comes first in the list, yet the sans is taken.
        QTest::newRow("Vera beside Liberation")
            << "Bitstream Vera Sans" << false
            << QStringList{"Liberation Mono", "Liberation Sans", "Liberation Serif"} << "Liberation Sans";
        // The family matches despite its lower case and the foundry in brackets, and is returned
        // exactly as listed.
        QTest::newRow("case and foundry")
            << "Vera" << false << QStringList{"Gentium", "noto sans [GOOG]"} << "noto sans [GOOG]";
        QTest::newRow("unknown sans before serif and mono")
            << "Vera" << false << QStringList{"Alpha Serif", "Beta Sans Mono", "Zeta Sans"} << "Zeta Sans";
        // With no sans to prefer, the answer is still not simply the first of the list.
        QTest::newRow("any at all") << "Vera" << false << QStringList{"Gentium", "Amiri"} << "Amiri";
        // An empty list must leave the desktop's family, not an empty name.
        QTest::newRow("none: the desktop's")
            << "Bitstream Vera Sans" << false << QStringList{} << "Bitstream Vera Sans";
    }
    void familyIsOneWithCyrillic() {
        QFETCH(QString, desktop);
        QFETCH(bool, desktopHasCyrillic);
        QFETCH(QStringList, cyrillic);
        QFETCH(QString, chosen);
        QCOMPARE(qt::ChooseCyrillicFamily(desktop, desktopHasCyrillic, cyrillic), chosen);
    }
};

QTEST_MAIN(FontFitTest)
#include "FontFitTest.moc"
