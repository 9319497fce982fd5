#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "qt/WebPage.h"
#include "support/FormFixture.h"

namespace korvane {
namespace {

// A port no one listens on just now.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The status line of a GET of `path`, or "" when nothing answers.
QByteArray StatusOf(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(2000)) answer += socket.readAll();
    return answer.left(answer.indexOf("\r\n"));
}

void ChooseLoopback(WebPage& page) {
    QComboBox* box = page.AddressBox();
    box->setCurrentIndex(box->findData(QStringLiteral("127.0.0.1")));
}

}  // namespace

class WebPageTest : public QObject {
    Q_OBJECT

  private slots:
    // Off by default: nothing is served and the page says what turning it on does.
    void offByDefault() {
        test::FormFixture fx;
        WebPage page;
        page.Follow(*fx.form);
        QVERIFY(!page.OnOff()->isChecked());
        QCOMPARE(page.ServedPort(), quint16(0));
        QCOMPARE(page.PortBox()->value(), 8080);
        QVERIFY(page.AddressesLabel()->text().contains(QStringLiteral("Включите")));
        QVERIFY(page.QrLabel()->pixmap().isNull());
    }

    // With the setting on, the page is served from the start, on the port kept; off again, it is not,
    // and the form keeps the choice for the settings file.
    void servedFromTheStartAndTurnedOff() {
        test::FormFixture fx;
        const quint16 port = FreePort();
        fx.form->SetWebResults(true, fx.form->WebPort(), fx.form->WebAddress());
        fx.form->SetWebResults(fx.form->WebResults(), port, fx.form->WebAddress());
        WebPage page;
        page.Follow(*fx.form);
        QCOMPARE(page.ServedPort(), port);
        QCOMPARE(StatusOf(port, "/api/race"), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(StatusOf(port, "/"), QByteArray("HTTP/1.1 200 OK"));
        ChooseLoopback(page);
        QCOMPARE(page.Addresses(), QStringList{QStringLiteral("http://127.0.0.1:%1").arg(port)});
        QVERIFY(page.AddressesLabel()->text().contains(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        QVERIFY(!page.QrLabel()->pixmap().isNull());
        // The server follows what the loop publishes from now on.
        QVERIFY(fx.form->Live().Listening());

        page.OnOff()->setChecked(false);
        QVERIFY(!fx.form->WebResults());
        QVERIFY(!fx.form->Live().Listening());
        QCOMPARE(page.ServedPort(), quint16(0));
        QCOMPARE(StatusOf(port, "/api/race"), QByteArray());
        QVERIFY(page.QrLabel()->pixmap().isNull());
        QVERIFY(!fx.form->SettingsShown().webResults);
        QCOMPARE(fx.form->SettingsShown().webPort, port);
    }

    // The address chosen is kept in the form for the settings file, and the next run serves on it:
    // one address alone, or all of them.
    void theAddressChosenIsKept() {
        test::FormFixture fx;
        const quint16 port = FreePort();
        fx.form->SetWebResults(true, fx.form->WebPort(), fx.form->WebAddress());
        fx.form->SetWebResults(fx.form->WebResults(), port, fx.form->WebAddress());
        fx.form->SetWebResults(fx.form->WebResults(), fx.form->WebPort(), "127.0.0.1");
        {
            WebPage page;
            page.Follow(*fx.form);
            QCOMPARE(page.AddressBox()->currentData().toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(page.Addresses(), QStringList{QStringLiteral("http://127.0.0.1:%1").arg(port)});
            QCOMPARE(StatusOf(port, "/api/race"), QByteArray("HTTP/1.1 200 OK"));
            page.AddressBox()->setCurrentIndex(page.AddressBox()->findData(QString()));
            QCOMPARE(page.AddressBox()->currentText(), QStringLiteral("все адреса"));
            QCOMPARE(fx.form->SettingsShown().webAddress, std::string());
            ChooseLoopback(page);
            QCOMPARE(fx.form->SettingsShown().webAddress, std::string("127.0.0.1"));
        }
        // An address the machine does not have is kept and told, not replaced by all addresses.
        fx.form->SetWebResults(fx.form->WebResults(), fx.form->WebPort(), "192.0.2.7");
        WebPage page;
        page.Follow(*fx.form);
        QCOMPARE(page.AddressBox()->currentData().toString(), QStringLiteral("192.0.2.7"));
        QCOMPARE(page.ServedPort(), quint16(0));
        QVERIFY2(page.AddressesLabel()->text().contains(QStringLiteral("192.0.2.7")),
                 qPrintable(page.AddressesLabel()->text()));
        QCOMPARE(fx.form->SettingsShown().webAddress, std::string("192.0.2.7"));
    }

    // A port another program holds is told in Russian and nothing is served; another port serves.
    void aBusyPortIsTold() {
        test::FormFixture fx;
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any, 0));
        fx.form->SetWebResults(fx.form->WebResults(), other.serverPort(), fx.form->WebAddress());
        WebPage page;
        page.Follow(*fx.form);
        page.OnOff()->setChecked(true);
        QCOMPARE(page.ServedPort(), quint16(0));
        QVERIFY2(page.AddressesLabel()->text().contains(QStringLiteral("занят другой программой")),
                 qPrintable(page.AddressesLabel()->text()));
        QVERIFY(page.Addresses().isEmpty());
        const quint16 free = FreePort();
        page.PortBox()->setValue(free);
        QCOMPARE(page.ServedPort(), free);
        QCOMPARE(fx.form->WebPort(), free);
    }

    // A ride restored after a crash serves its live results on its own port again, and the page shows it.
    void aRestoredRideIsServedOnItsOwnPort() {
        test::FormFixture fx;
        WebPage page;
        page.Follow(*fx.form);
        ChooseLoopback(page);
        const quint16 port = FreePort();
        fx.form->ShowRideSetup({"", "Кубок", true, port});
        QVERIFY(page.OnOff()->isChecked());
        QCOMPARE(page.PortBox()->value(), int(port));
        QCOMPARE(page.ServedPort(), port);
        QCOMPARE(StatusOf(port, "/api/race"), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(fx.form->Live().Listening());
    }

    // Everything the page holds lies within its 534 × 210 pixels at the window's font, and every text
    // fits its widget.
    void fitsItsArea() {
        test::FormFixture fx;
        fx.form->SetWebResults(fx.form->WebResults(), FreePort(), fx.form->WebAddress());
        WebPage page;
        page.resize(534, 210);
        page.Follow(*fx.form);
        page.OnOff()->setChecked(true);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRect area(0, 0, 534, 210);
        for (QWidget* child : page.findChildren<QWidget*>()) {
            if (!child->isVisible()) continue;
            const QRect at(child->mapTo(&page, QPoint(0, 0)), child->size());
            QVERIFY2(area.contains(at),
                     qPrintable(child->objectName() + " " + child->metaObject()->className()));
            QVERIFY2(child->width() >= child->minimumSizeHint().width(), qPrintable(child->objectName()));
        }
        QLabel* addresses = page.AddressesLabel();
        QVERIFY(addresses->heightForWidth(addresses->width()) <= addresses->height());
        QVERIFY(page.OnOff()->width() >= page.OnOff()->sizeHint().width());
        page.OnOff()->setChecked(false);
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::WebPageTest)
#include "WebPageTest.moc"
