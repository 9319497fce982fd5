#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/ExportJobs.h"
#include "export/ResultsSheet.h"
#include "qt/MainWindow.h"
#include "qt/ResultsPrinter.h"
#include "qt/RidersPage.h"
#include "qt/StatisticsPage.h"
#include "qt/Text.h"
#include "results/Columns.h"
#include "results/LapTable.h"
#include "ride/StartList.h"
#include "results/StartListText.h"
#include "support/FormFixture.h"
#include "support/TempWorkingDir.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

std::string Time(int hundredths) {
    return FormatPassTime(hundredths);
}

// A race of `riders` riders over `laps` laps: rider i (number 10 + i) laps in 60 s plus i tenths, so
// the places follow the numbers; names in Cyrillic, some with a comma.
struct Race {
    LapTable grid{1, 1};
    StartList list;
    std::vector<std::string> passTimes;

    Race(int riders, int laps) {
        grid.SetColCount(laps + 1);
        grid.SetRowCount(riders + 1);
        grid.SetCell(0, 0, "Участник №");
        for (int k = 1; k <= laps; ++k) grid.SetCell(k, 0, "Круг " + std::to_string(k));
        for (int i = 0; i < riders; ++i) {
            const std::string number = std::to_string(10 + i);
            grid.SetCell(0, i + 1, number);
            for (int k = 1; k <= laps; ++k) {
                passTimes.push_back(Time(k * (6000 + 10 * i)));
                grid.SetCell(k, i + 1, passTimes.back());
            }
            list.Set({number, NameOf(i), ""});
        }
    }

    static std::string NameOf(int i) {
        static const char* const surnames[] = {"Ёлкин", "Щукина", "Жуков, мл.", "Эйхвальд"};
        return std::string(surnames[i % 4]) + " Участник" + std::to_string(i);
    }

    ResultsSheet Sheet() const {
        Standings s = ComputeStandings(grid);
        NameCompetitors(s, list);
        return MakeResultsSheet(s, grid, {"Кубок «Весна», этап 2", "2026-12-22 14:03:05", 45});
    }
};

QString WritePdf(const ResultsSheet& sheet, const QString& path) {
    QByteArray bytes;
    QString error;
    if (!qt::ResultsPdf(sheet, bytes, error)) return {};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes);
    return path;
}

// What poppler's pdftotext reads from the pages, in reading order or as laid out.
QString PdfText(const QString& path, const QStringList& options = {}) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), options + QStringList{path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QStringLiteral("pdftotext failed");
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPages(const QString& path) {
    // pdftotext ends every page with a form feed.
    return static_cast<int>(PdfText(path).count(QChar('\f')));
}

// A word as poppler's pdftotext -bbox finds it, in points from the page's top left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

// Every page's words.
QList<QList<PdfWord>> PdfWords(const QString& path) {
    const QString html = PdfText(path, {QStringLiteral("-bbox")});
    QList<QList<PdfWord>> pages;
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QStringLiteral("<page ")) {
            pages.append(QList<PdfWord>());
            continue;
        }
        if (pages.isEmpty()) continue;
        const QPointF from(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF to(m.captured(3).toDouble(), m.captured(4).toDouble());
        pages.last().append({m.captured(5), QRectF(from, to)});
    }
    return pages;
}

// The first pair of words printed over each other, or a word outside the page's 15 mm margins; empty
// when there is none. Poppler's boxes take the font's whole height, so neighbouring lines may touch.
QString LayoutFault(const QList<PdfWord>& words) {
    constexpr double kMargin = 15 / 25.4 * 72;
    constexpr double kTouch = 1.0;
    const QRectF inside =
        QRectF(0, 0, 595, 842)
            .adjusted(kMargin - kTouch, kMargin - kTouch, kTouch - kMargin, kTouch - kMargin);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QRectF a = words[i].box;
        if (!inside.contains(a)) return QStringLiteral("«%1» outside the margins").arg(words[i].text);
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            const QRectF both = a.intersected(words[j].box);
            if (both.width() > kTouch && both.height() > kTouch)
                return QStringLiteral("«%1» over «%2»").arg(words[i].text, words[j].text);
        }
    }
    return {};
}

QString WithoutSpaces(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// With KORVANE_SCREENSHOT_DIR set, the page is drawn there as `name`.png, to be looked at.
void SaveShot(const QString& pdf, const QString& name, int page) {
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    const QString n = QString::number(page);
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {"-png", "-r", "80", "-f", n, "-l", n, "-singlefile", pdf, dir + "/" + name});
    p.waitForFinished(60000);
}

// A name of `length` characters: words of Cyrillic and a hyphenated surname when `spaces`, else one
// word; the rider's index at its start tells the names apart.
std::string LongName(int index, int length, bool spaces) {
    const QString words = spaces
                              ? QStringLiteral(" Константинопольская-Преображенская Александра Вильгельмовна")
                              : QStringLiteral("АбвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙ");
    QString name = QString::number(index);
    while (name.size() < length) name += words;
    name.truncate(length);
    return name.trimmed().toStdString();
}

}  // namespace

class ResultsSheetTest : public QObject {
    Q_OBJECT

  private slots:
    void sheetShowsTitleNamesInPlaceOrderAndEveryLapTime() {
        QTemporaryDir dir;
        const Race race(6, 4);
        const QString pdf = WritePdf(race.Sheet(), dir.filePath("results.pdf"));
        QVERIFY(!pdf.isEmpty());
        const QString text = PdfText(pdf, {QStringLiteral("-layout")});
        QVERIFY2(text.contains(QStringLiteral("Кубок «Весна», этап 2")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Старт: 22.12.2026 14:03:05")));
        QVERIFY(text.contains(QStringLiteral("Время заезда: 45 мин")));
        // One line of the standings per rider, in order of place: the place, the number, the name.
        qsizetype from = 0;
        for (int i = 0; i < 6; ++i) {
            const QRegularExpression line(
                QStringLiteral("^\\s*%1\\s+%2\\s+%3\\s")
                    .arg(i + 1)
                    .arg(10 + i)
                    .arg(QRegularExpression::escape(QString::fromStdString(Race::NameOf(i)))),
                QRegularExpression::MultilineOption);
            const QRegularExpressionMatch m = line.match(text, from);
            QVERIFY2(m.hasMatch(),
                     qPrintable(QStringLiteral("place %1 not in order in\n%2").arg(i + 1).arg(text)));
            from = m.capturedEnd();
        }
        for (const std::string& time : race.passTimes)
            QVERIFY2(text.contains(QString::fromStdString(time)), time.c_str());
        const QString raw = PdfText(pdf);
        // Every column of the list heads the standings (a heading may wrap at its spaces).
        for (const StandingsColumn* column : StandingsColumns(true, true))
            for (const QString& word : QString::fromUtf8(column->title).split(' '))
                QVERIFY2(raw.contains(word), column->title);
        QCOMPARE(PdfPages(pdf), 1);
        QVERIFY(raw.indexOf(QStringLiteral("Итоги")) <
                raw.indexOf(QStringLiteral("Время прохождения кругов")));
    }

    // The page is A4 portrait.
    void sheetIsA4Portrait() {
        QTemporaryDir dir;
        const QString pdf = WritePdf(Race(2, 2).Sheet(), dir.filePath("a4.pdf"));
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("595 x 842 pts (A4)")));
    }

    // A long race runs onto several pages, each with its table's header at the top.
    void longRaceGivesSeveralPagesWithTheHeaderOnEach() {
        QTemporaryDir dir;
        const Race race(200, 3);
        const QString pdf = WritePdf(race.Sheet(), dir.filePath("long.pdf"));
        const int pages = PdfPages(pdf);
        QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
        int standingsPages = 0;
        for (int page = 1; page <= pages; ++page) {
            const QString text = PdfText(pdf, {"-f", QString::number(page), "-l", QString::number(page)});
            // Both tables' headers begin with the rider's number column.
            QVERIFY2(text.contains(QStringLiteral("Участник")), qPrintable(QString::number(page)));
            if (text.contains(QStringLiteral("Отставание"))) ++standingsPages;
            if (page > 1) QVERIFY(text.contains(QStringLiteral("Стр. %1").arg(page)));
        }
        QVERIFY(standingsPages >= 2);
        const QString all = PdfText(pdf);
        for (int i = 0; i < 200; ++i)
            QVERIFY2(all.contains(QString::fromStdString(Race::NameOf(i))), Race::NameOf(i).c_str());
    }

    // A lap table wider than the page is set in slices, each with the number column.
    void wideLapTableIsSlicedWithTheNumberOnEach() {
        QTemporaryDir dir;
        const Race race(3, 30);
        const QString pdf = WritePdf(race.Sheet(), dir.filePath("wide.pdf"));
        const QString text = PdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("(часть 1 из")));
        for (const std::string& time : race.passTimes)
            QVERIFY2(text.contains(QString::fromStdString(time)), time.c_str());
    }

    // A long name is wrapped in its cell, a name without spaces at any character, and a long event name
    // in the title: each reads whole in the text, in the order it is drawn (poppler's default reading
    // order, which guesses columns, puts the neighbouring cells' words between the lines of a tall
    // cell), and nothing is printed over another word or into the margins.
    void longNamesWrapWhole_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("spaces");
        QTest::newRow("120 characters in words") << 120 << true;
        QTest::newRow("60 characters without spaces") << 60 << false;
        QTest::newRow("200 characters without spaces") << 200 << false;
    }
    void longNamesWrapWhole() {
        QFETCH(int, length);
        QFETCH(bool, spaces);
        QTemporaryDir dir;
        Race race(4, 3);
        for (int i : {0, 2}) race.list.Set({std::to_string(10 + i), LongName(i, length, spaces), ""});
        Standings standings = ComputeStandings(race.grid);
        NameCompetitors(standings, race.list);
        const std::string event = LongName(7, length, spaces);
        const ResultsSheet sheet = MakeResultsSheet(standings, race.grid, {event, "2026-12-22 14:03:05", 45});
        const QString pdf = WritePdf(sheet, dir.filePath("names.pdf"));
        QVERIFY(!pdf.isEmpty());
        SaveShot(pdf, QStringLiteral("long-names-%1-%2").arg(length).arg(spaces ? "words" : "one"), 1);
        const QString text = WithoutSpaces(PdfText(pdf, {QStringLiteral("-raw")}));
        QVERIFY2(text.startsWith(WithoutSpaces(QString::fromStdString(event))), qPrintable(text));
        // Place, number and name, rider after rider.
        qsizetype from = 0;
        for (int i = 0; i < 4; ++i) {
            const QString row =
                QStringLiteral("%1%2").arg(i + 1).arg(10 + i) +
                WithoutSpaces(QString::fromStdString(race.list.NameOf(std::to_string(10 + i))));
            const qsizetype at = text.indexOf(row, from);
            QVERIFY2(at >= 0,
                     qPrintable(QStringLiteral("%1 not after %2 in\n%3").arg(row).arg(from).arg(text)));
            from = at + row.size();
        }
        const QList<QList<PdfWord>> pages = PdfWords(pdf);
        QCOMPARE(pages.size(), 1);
        const QString fault = LayoutFault(pages[0]);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const std::string& time : race.passTimes)
            QVERIFY2(text.contains(QString::fromStdString(time)), time.c_str());
    }

    // Rows grown for long names still break between pages whole, under the header and the running head,
    // which a long event name does not overrun.
    void tallRowsBreakBetweenPages() {
        QTemporaryDir dir;
        Race race(60, 2);
        for (int i = 0; i < 60; ++i) race.list.Set({std::to_string(10 + i), LongName(i, 120, true), ""});
        Standings standings = ComputeStandings(race.grid);
        NameCompetitors(standings, race.list);
        const ResultsSheet sheet =
            MakeResultsSheet(standings, race.grid, {LongName(99, 150, true), "2026-12-22 14:03:05", 45});
        const QString pdf = WritePdf(sheet, dir.filePath("tall.pdf"));
        SaveShot(pdf, QStringLiteral("tall-rows"), 2);
        const QList<QList<PdfWord>> pages = PdfWords(pdf);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        QStringList pageTexts;
        for (qsizetype page = 0; page < pages.size(); ++page) {
            const QString fault = LayoutFault(pages[page]);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("page %1: %2").arg(page + 1).arg(fault)));
            const QString n = QString::number(page + 1);
            pageTexts.append(WithoutSpaces(PdfText(pdf, {"-raw", "-f", n, "-l", n})));
        }
        for (int i = 0; i < 60; ++i) {
            const QString name = WithoutSpaces(QString::fromStdString(LongName(i, 120, true)));
            QVERIFY2(std::any_of(pageTexts.begin(), pageTexts.end(),
                                 [&name](const QString& page) { return page.contains(name); }),
                     qPrintable(name));
        }
    }

    // A name taller than a page in its column is cut at the page's end, no line of it drawn beyond; the
    // next rider follows on the next page, under the header.
    void aRowTallerThanAPageIsCutAtItsEnd() {
        QTemporaryDir dir;
        Race race(3, 2);
        race.list.Set({"11", LongName(1, 8000, true), ""});
        Standings standings = ComputeStandings(race.grid);
        NameCompetitors(standings, race.list);
        const QString pdf =
            WritePdf(MakeResultsSheet(standings, race.grid, {"", "", 45}), dir.filePath("tall.pdf"));
        SaveShot(pdf, QStringLiteral("row-taller-than-a-page"), 2);
        const QList<QList<PdfWord>> pages = PdfWords(pdf);
        for (qsizetype page = 0; page < pages.size(); ++page) {
            const QString fault = LayoutFault(pages[page]);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("page %1: %2").arg(page + 1).arg(fault)));
        }
        QCOMPARE(pages.size(), 3);  // the title and rider 10; rider 11; rider 12 and the lap table
        const QString last = WithoutSpaces(PdfText(pdf, {"-f", "3", "-l", "3"}));
        QVERIFY2(
            last.contains(QStringLiteral("312") + WithoutSpaces(QString::fromStdString(Race::NameOf(2)))),
            qPrintable(last));
        QVERIFY(last.contains(QStringLiteral("Стр.3")));
    }

    // The statistics page names the riders of the form's start list, after the number.
    void statisticsPageShowsNames() {
        test::TempWorkingDir cwd;
        test::FormFixture fx;
        StartList list;
        list.Set({"12", "Ёлкин Пётр", ""});
        fx.form->SetStartList(list);
        StatisticsPage page;
        page.Follow(*fx.form);
        fx.form->Laps().SetColCount(2);
        fx.form->Laps().SetRowCount(2);
        fx.form->Laps().SetCell(0, 1, "12");
        fx.form->Laps().SetCell(1, 1, "00:01:05:32");
        fx.RunFor(std::chrono::seconds(1));
        const QAbstractItemModel* model = page.Table()->model();
        QCOMPARE(model->columnCount(), 10);  // the seven, the name, the two exact
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Имя"));
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("12"));
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Ёлкин Пётр"));
        QCOMPARE(model->index(0, 5).data(Qt::BackgroundRole).isValid(), true);
        QCOMPARE(fx.form->Ui().leaderCaption.Caption(), std::string("Лидер номер: 12"));
        QCOMPARE(fx.form->Ui().leaderNameLabel.Caption(), std::string("Ёлкин Пётр"));

        // Written where asked; a folder that is not there is told in Russian and nothing is written.
        QVERIFY(page.SaveStandingsCsv(QStringLiteral("results.csv")));
        fx.loop.ProcessMessages();
        QVERIFY(page.SavePdf(QStringLiteral("results.pdf")));
        fx.loop.ProcessMessages();
        QCOMPARE(fx.dialogs.boxes.size(), std::size_t{2});
        QCOMPARE(fx.dialogs.boxes.back().text, std::string("Успешно сохранено!"));
        QVERIFY(PdfText(QStringLiteral("results.pdf")).contains(QStringLiteral("Ёлкин Пётр")));
        // The exact columns too; this lap has no sound of its own, so it carries the mark and the legend.
        QVERIFY(PdfText(QStringLiteral("results.pdf")).contains(QStringLiteral("точно")));
        QVERIFY(PdfText(QStringLiteral("results.pdf")).contains(QStringLiteral("1:05.320*")));
        QVERIFY(PdfText(QStringLiteral("results.pdf"))
                    .contains(QString::fromStdString(ExactLapLegend()).left(20)));
        QVERIFY(page.SaveLapTableCsv(QStringLiteral("missing/laps.csv")));
        fx.loop.ProcessMessages();
        QCOMPARE(fx.dialogs.boxes.size(), std::size_t{3});
        QCOMPARE(QString::fromStdString(fx.dialogs.boxes.back().kind), QStringLiteral("error"));
        QVERIFY2(QString::fromStdString(fx.dialogs.boxes.back().text)
                     .startsWith(QStringLiteral("Не удалось сохранить файл «missing/laps.csv»")),
                 fx.dialogs.boxes.back().text.c_str());
    }

    // Every file the pages save is named in the form's save dialog: its title has no colon, the
    // extension is added only to a name without it, and the save says that it saved.
    void pageSavesNameTheFileOnceAndSayTheySaved_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        const QString pdf = QStringLiteral("pdfSaveDialog|Сохранить результаты в PDF|results.pdf");
        const QString standings = QStringLiteral("standingsCsvSaveDialog|Сохранить итоги в CSV|results.csv");
        const QString laps = QStringLiteral("lapTableCsvSaveDialog|Сохранить таблицу кругов в CSV|laps.csv");
        const QString riders = QStringLiteral("startListSaveDialog|Сохранить список участников|riders.csv");
        QTest::newRow("pdf, bare") << "StatisticsPdfButton" << -1 << pdf << "итоги"
                                   << "итоги.pdf";
        QTest::newRow("pdf, capitals") << "StatisticsPdfButton" << -1 << pdf << "ИТОГИ.PDF"
                                       << "ИТОГИ.PDF";
        QTest::newRow("standings csv, with it") << "StatisticsCsvButton" << 0 << standings << "r.csv"
                                                << "r.csv";
        QTest::newRow("lap table csv, other") << "StatisticsCsvButton" << 1 << laps << "k.txt"
                                              << "k.txt.csv";
        QTest::newRow("start list, capitals") << "RidersExportButton" << -1 << riders << "R.CSV"
                                              << "R.CSV";
        QTest::newRow("start list, bare") << "RidersExportButton" << -1 << riders << "r"
                                          << "r.csv";
    }
    void pageSavesNameTheFileOnceAndSayTheySaved() {
        QFETCH(QString, button);
        QFETCH(int, action);
        QFETCH(QString, shown);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        test::TempWorkingDir cwd;
        test::FormFixture fx;
        StartList list;
        list.Set({"12", "Ёлкин Пётр", ""});
        fx.form->SetStartList(list);
        fx.form->Laps().SetCell(0, 1, "12");
        fx.form->Laps().SetCell(1, 1, "00:01:05:32");
        fx.RunFor(std::chrono::seconds(1));
        QWidget pages;
        auto* statistics = new StatisticsPage(&pages);
        statistics->Follow(*fx.form);
        new RidersPage(*fx.form, &pages);
        fx.dialogs.saveAnswers.push_back(qt::ToCore(chosen));
        const QStringList before = QDir::current().entryList(QDir::Files);
        auto* clicked = pages.findChild<QPushButton*>(button);
        QVERIFY(clicked);
        if (action < 0) {
            clicked->click();
        } else {
            clicked->menu()->actions().at(action)->trigger();
        }
        fx.loop.ProcessMessages();
        QCOMPARE(fx.dialogs.shownSaveDialogs, std::vector<std::string>{qt::ToCore(shown)});
        QStringList added = QDir::current().entryList(QDir::Files);
        for (const QString& name : before) added.removeAll(name);
        QCOMPARE(added, QStringList{written});
        QCOMPARE(fx.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(fx.dialogs.boxes[0].text, std::string("Успешно сохранено!"));
    }

    // A long race's PDF made on the export's own thread, while the loop goes on, reads as the one made
    // on the loop.
    void pdfMadeOnItsThreadIsTheSheet() {
        QTemporaryDir dir;
        test::FormFixture fx;
        const Race race(40, 30);
        fx.form->Laps().SetColCount(race.grid.ColCount());
        fx.form->Laps().SetRowCount(race.grid.RowCount());
        for (int r = 0; r < race.grid.RowCount(); ++r)
            for (int c = 0; c < race.grid.ColCount(); ++c)
                fx.form->Laps().SetCell(c, r, race.grid.Cell(c, r));
        fx.form->SetStartList(race.list, false);
        fx.RunFor(std::chrono::seconds(1));
        const QString direct = WritePdf(fx.form->MakeResultsSheet(), dir.filePath("direct.pdf"));
        QVERIFY(!direct.isEmpty());

        fx.form->Exports().SetWorker(std::make_unique<ThreadExportWorker>());
        StatisticsPage page;
        page.Follow(*fx.form);
        QVERIFY(page.SavePdf(dir.filePath("threaded.pdf")));
        // Meanwhile the loop goes on with what the ride does: the table changes under the export. (The
        // simulated clock stands still: it is no clock for two threads.)
        fx.form->Laps().SetCell(1, 1, "");
        fx.form->Laps().SetCell(0, 2, "99");
        QTRY_VERIFY_WITH_TIMEOUT((fx.loop.ProcessMessages(), !fx.form->Exports().Busy()), 60000);
        QCOMPARE(fx.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(fx.dialogs.boxes[0].text, std::string("Успешно сохранено!"));
        const QString text = PdfText(dir.filePath("threaded.pdf"), {QStringLiteral("-layout")});
        QVERIFY(PdfPages(dir.filePath("threaded.pdf")) > 1);
        QCOMPARE(text, PdfText(direct, {QStringLiteral("-layout")}));
    }

    // An import that is refused changes neither the list nor its file; one that is taken replaces
    // both and tells what it left out.
    void ridersPageImportsAndRefuses() {
        test::TempWorkingDir cwd;
        test::FormFixture fx;
        RidersPage page(*fx.form);
        {
            std::ofstream("good.csv") << "Номер;Имя\n5;Петров\n5;Петров Пётр\n3;Иванова\n";
            std::ofstream("bad.csv") << "1;\"Иванов\n2;Петров\n";
        }
        QVERIFY(page.ImportFile(QStringLiteral("good.csv")));
        QCOMPARE(page.Table()->rowCount(), 2);
        QCOMPARE(page.Table()->item(0, 0)->text(), QStringLiteral("3"));
        QCOMPARE(page.Table()->item(1, 1)->text(), QStringLiteral("Петров Пётр"));
        QVERIFY(QString::fromStdString(fx.dialogs.boxes.back().text)
                    .contains(QStringLiteral("номер 5 указан дважды")));
        const std::string kept = test::ReadBytes(kStartListFile);
        QCOMPARE(ParseStartList(kept).list->Size(), std::size_t{2});

        QVERIFY(!page.ImportFile(QStringLiteral("bad.csv")));
        QCOMPARE(fx.dialogs.boxes.back().kind, std::string("error"));
        QVERIFY(
            QString::fromStdString(fx.dialogs.boxes.back().text).contains(QStringLiteral("кавычка открыта")));
        QCOMPARE(fx.form->Riders().Size(), std::size_t{2});
        QCOMPARE(test::ReadBytes(kStartListFile), kept);

        // An edit that would make two riders of one number is refused.
        page.Table()->item(0, 0)->setText(QStringLiteral("5"));
        QCOMPARE(fx.dialogs.boxes.back().kind, std::string("error"));
        QCOMPARE(page.Table()->item(0, 0)->text(), QStringLiteral("3"));
        // A name typed in is kept in the file.
        page.Table()->item(0, 1)->setText(QStringLiteral("Иванова Анна"));
        QTRY_COMPARE(fx.form->Riders().NameOf("3"), std::string("Иванова Анна"));
        QCOMPARE(ParseStartList(test::ReadBytes(kStartListFile)).list->NameOf("3"),
                 std::string("Иванова Анна"));

        // The event's name typed on the page is what the settings file keeps at close.
        page.EventName()->setText(QStringLiteral("Кубок города\nэтап 2"));
        QCOMPARE(fx.form->SettingsShown().eventName, std::string("Кубок города этап 2"));

        // The list comes back at the next start.
        test::FormFixture again;
        QCOMPARE(again.form->Riders().NameOf("3"), std::string("Иванова Анна"));
    }
    // A ride restored after a crash shows its event's name on the page, where the operator can go on
    // editing it.
    void aRestoredRideShowsItsEventName() {
        test::TempWorkingDir cwd;
        test::FormFixture fx;
        RidersPage page(*fx.form);
        fx.form->ShowRideSetup({"", "Кубок города, финал", false, 8080});
        QCOMPARE(page.EventName()->text(), QStringLiteral("Кубок города, финал"));
        page.EventName()->setText(QStringLiteral("Кубок области"));
        QCOMPARE(fx.form->EventName(), std::string("Кубок области"));
    }
    // A UTF-8 list with one line from a Windows-1251 file: every name reads right, and the message after
    // the import names the line.
    void ridersPageNamesTheLinesOfAnotherEncoding() {
        test::TempWorkingDir cwd;
        test::FormFixture fx;
        RidersPage page(*fx.form);
        // "3;Иванова Анна" in Windows-1251.
        std::ofstream("mixed.csv")
            << "Номер;Имя\n5;Петров Пётр\n3;\xC8\xE2\xE0\xED\xEE\xE2\xE0 \xC0\xED\xED\xE0\n7;Ёлкин\n";
        QVERIFY(page.ImportFile(QStringLiteral("mixed.csv")));
        QCOMPARE(page.Table()->rowCount(), 3);
        QCOMPARE(fx.form->Riders().NameOf("3"), std::string("Иванова Анна"));
        QCOMPARE(fx.form->Riders().NameOf("5"), std::string("Петров Пётр"));
        QCOMPARE(fx.dialogs.boxes.back().kind, std::string("message"));
        QVERIFY2(QString::fromStdString(fx.dialogs.boxes.back().text)
                     .contains(QStringLiteral("строка 3 не в UTF-8, как остальной файл")),
                 fx.dialogs.boxes.back().text.c_str());
    }

    // In the window: the statistics page with the names, the start-list page whole within its area.
    // With KORVANE_SCREENSHOT_DIR set, the statistics page and the sheet's first page are saved there.
    void windowShowsTheNamesAndTheStartList() {
        test::TempWorkingDir cwd;
        test::FormFixture fx;
        const Race race(5, 6);
        fx.form->SetStartList(race.list);
        fx.form->SetEventName("Кубок города, 2-й этап");
        LapTable& table = fx.form->Laps();
        table.SetColCount(race.grid.ColCount());
        table.SetRowCount(race.grid.RowCount());
        for (int row = 0; row < race.grid.RowCount(); ++row)
            for (int col = 0; col < race.grid.ColCount(); ++col)
                table.SetCell(col, row, race.grid.Cell(col, row));
        qt::MainWindow window(*fx.form);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        fx.form->Ui().pageTabs.SelectTab(2);
        fx.RunFor(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        auto* stats = window.findChild<QTableView*>(QStringLiteral("StatisticsTable"));
        QVERIFY(stats && stats->isVisible());
        QCOMPARE(stats->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Имя"));
        for (int row = 0; row < 5; ++row) {
            const QString name = stats->model()->index(row, 2).data().toString();
            QCOMPARE(name, QString::fromStdString(Race::NameOf(row)));
            QVERIFY2(stats->columnWidth(2) >= stats->fontMetrics().horizontalAdvance(name), qPrintable(name));
        }
        for (const char* button : {"StatisticsPrintButton", "StatisticsPdfButton", "StatisticsCsvButton"}) {
            auto* b = window.findChild<QPushButton*>(QString::fromLatin1(button));
            QVERIFY(b && b->isVisible());
            QVERIFY2(b->width() >= b->sizeHint().width() && b->height() >= b->minimumSizeHint().height(),
                     button);
            QVERIFY(QRect(QPoint(0, 0), window.size())
                        .contains(QRect(b->mapTo(&window, QPoint(0, 0)), b->size())));
        }
        auto* leaderName = window.findChild<QLabel*>(QStringLiteral("leaderNameLabel"));
        QVERIFY(leaderName && leaderName->isVisible());
        QCOMPARE(leaderName->text(), QString::fromStdString(Race::NameOf(0)));
        QVERIFY(leaderName->heightForWidth(leaderName->width()) <= leaderName->height());
        const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) window.grab().save(dir + QStringLiteral("/statistics-names.png"));

        fx.form->Ui().pageTabs.SelectTab(4);
        QCoreApplication::processEvents();
        auto* riders = window.findChild<QTableWidget*>(QStringLiteral("RidersTable"));
        QVERIFY(riders && riders->isVisible());
        QCOMPARE(riders->rowCount(), 5);
        QWidget* area = window.PageArea(QStringLiteral("RidersPage"));
        for (QPushButton* b : area->findChildren<QPushButton*>()) {
            QVERIFY2(b->isVisible() && b->width() >= b->sizeHint().width(), qPrintable(b->text()));
            QVERIFY(area->rect().contains(QRect(b->mapTo(area, QPoint(0, 0)), b->size())));
        }
        QVERIFY(riders->height() >= 3 * riders->verticalHeader()->defaultSectionSize());

        if (!dir.isEmpty()) {
            const QString pdf = WritePdf(fx.form->MakeResultsSheet(), QStringLiteral("results.pdf"));
            QProcess p;
            p.start(QStringLiteral("pdftoppm"), {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf,
                                                 dir + QStringLiteral("/results-pdf")});
            QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        }
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::ResultsSheetTest)
#include "ResultsSheetTest.moc"
