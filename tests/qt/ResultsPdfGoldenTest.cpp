// The results sheet of each fixed ride as the program saves it in PDF, read back by poppler's pdftotext
// and compared with the text kept under tests/golden/rides/<ride>/pdf (KORVANE_UPDATE_GOLDEN=1 writes
// it instead). The fonts are the tests' own (fonts.conf.in), local time is UTC.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QtTest>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/GoldenRides.h"
#include "qt/ResultsPrinter.h"
#include "support/GoldenFiles.h"
#include "support/TempDataHome.h"
#include "support/TempDir.h"
#include "support/TempWorkingDir.h"

namespace korvane {
namespace {

// The PDF's text laid out as on its pages, as poppler's pdftotext -layout gives it; empty with `error` set
// when it fails.
std::string PdfText(const QByteArray& pdf, QString& error) {
    test::TempDir dir;
    const std::string path = dir.Path("results.pdf");
    test::TempDir::Write(path, pdf.toStdString());
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QString::fromStdString(path), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput().toStdString();
}

}  // namespace

class ResultsPdfGoldenTest : public QObject {
    Q_OBJECT

  private slots:
    void TextIsKept_data() {
        QTest::addColumn<int>("ride");
        const std::vector<test::GoldenRide>& rides = test::GoldenRides();
        for (std::size_t i = 0; i < rides.size(); ++i) QTest::newRow(rides[i].name) << static_cast<int>(i);
    }

    void TextIsKept() {
        QFETCH(int, ride);
        const test::GoldenRide& played = test::GoldenRides()[static_cast<std::size_t>(ride)];
        test::UtcLocalTime utc;
        test::TempDataHome home;
        test::TempWorkingDir cwd;
        std::unique_ptr<test::FormFixture> fx = test::GoldenForm();
        fx->loop.ProcessMessages();
        played.play(*fx);
        fx->loop.ProcessMessages();

        QByteArray pdf;
        QString error;
        QVERIFY2(qt::ResultsPdf(fx->form->ResultsSheetSnapshot().Make(), pdf, error), qPrintable(error));
        const std::string text = PdfText(pdf, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::filesystem::path folder =
            std::filesystem::path(KORVANE_GOLDEN) / "rides" / played.name / "pdf";
        std::string problems;
        for (const std::string& problem : test::CheckGoldenFolder(folder, {{"results.txt", text}}))
            problems += problem + "\n";
        QVERIFY2(problems.empty(), problems.c_str());
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::ResultsPdfGoldenTest)
#include "ResultsPdfGoldenTest.moc"
