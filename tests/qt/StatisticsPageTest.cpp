#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QRegularExpression>
#include <QTableView>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

#include "net/RaceJson.h"
#include "net/RacePage.h"
#include "qt/StandingsModel.h"
#include "qt/StatisticsPage.h"
#include "results/Columns.h"
#include "results/LapTable.h"
#include "results/LiveLapTable.h"
#include "ride/StartList.h"
#include "support/FormFixture.h"
#include "support/LiveFields.h"
#include "support/RideCells.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Standings StandingsOf(const Rows& rows) {
    LapTable grid{1, 2};
    int widest = 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        widest = std::max(widest, static_cast<int>(rows[r].size()));
        for (std::size_t col = 0; col < rows[r].size(); ++col)
            grid.SetCell(static_cast<int>(col), static_cast<int>(r) + 1, rows[r][col]);
    }
    grid.SetColCount(widest);
    grid.SetRowCount(static_cast<int>(rows.size()) + 1);
    return ComputeStandings(grid);
}

// The worked example, and a rider typed ahead who has not passed yet.
const Rows kWorkedExample = {
    {"12", "00:01:05:32", "00:02:11:03", "00:03:15:90"}, {"7", "00:01:09:84", "00:02:20:47", ""}, {"9", ""}};

QString Cell(const QTableView* table, int row, int col, int role = Qt::DisplayRole) {
    return table->model()->index(row, col).data(role).toString();
}

QLineSeries* SeriesNamed(QChart* chart, const QString& name) {
    for (QAbstractSeries* s : chart->series()) {
        if (s->name() == name) return qobject_cast<QLineSeries*>(s);
    }
    return nullptr;
}

// A shown time as its value, whichever way it is written: the window's 00:01:04:87, the page's 1:04.87
// or 1:02:03.45, an exact 1:04.880 (with its mark kept); a gap keeps its sign, a gap in laps and an empty
// cell stay as they are ("—" is the page's empty).
QString ValueOf(QString text) {
    if (text == QStringLiteral("—")) return {};
    const QString sign = text.startsWith('+') ? QStringLiteral("+") : QString();
    const QString mark =
        text.endsWith(QString::fromStdString(kExactLapMark)) ? QStringLiteral("*") : QString();
    QString rest = text.mid(sign.size(), text.size() - sign.size() - mark.size());
    static const QRegularExpression window(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d):(\\d\\d)$"));
    static const QRegularExpression duration(QStringLiteral("^(?:(\\d+):)?(\\d+):(\\d\\d)\\.(\\d{2,3})$"));
    long long ms = 0;
    if (const auto m = window.match(rest); m.hasMatch()) {
        ms = ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
              m.captured(3).toLongLong()) *
                 1000 +
             m.captured(4).toLongLong() * 10;
    } else if (const auto d = duration.match(rest); d.hasMatch()) {
        const QString fraction = d.captured(4);
        ms = ((d.captured(1).toLongLong() * 60 + d.captured(2).toLongLong()) * 60 +
              d.captured(3).toLongLong()) *
                 1000 +
             fraction.toLongLong() * (fraction.size() == 2 ? 10 : 1);
    } else {
        return text;
    }
    return sign + QString::number(ms) + QStringLiteral(" ms") + mark;
}

// The page's standings rows as the server wrote them: each row's cells by their class, in order.
QList<QMap<QString, QStringList>> PageRows(const QString& html) {
    QList<QMap<QString, QStringList>> rows;
    static const QRegularExpression row(QStringLiteral("<tr data-number=[^>]*>(.*?)</tr>"));
    static const QRegularExpression cell(QStringLiteral("<td class=\"([a-z]+)\">(.*?)</td>"));
    for (auto r = row.globalMatch(html); r.hasNext();) {
        QMap<QString, QStringList> cells;
        const QString inner = r.next().captured(1);
        for (auto c = cell.globalMatch(inner); c.hasNext();) {
            const auto m = c.next();
            QString text = m.captured(2);
            text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            cells[m.captured(1)] << text;
        }
        rows << cells;
    }
    return rows;
}

}  // namespace

class StatisticsPageTest : public QObject {
    Q_OBJECT

  private slots:
    void tableShowsTheStandings_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("leader") << 0 << QStringList{"1",           "12",          "3", "00:01:04:87",
                                                    "00:01:04:87", "00:01:05:30", ""};
        QTest::newRow("second") << 1 << QStringList{"2",           "7",           "2",      "00:01:10:63",
                                                    "00:01:09:84", "00:01:10:24", "+1 круг"};
        QTest::newRow("withoutLap") << 2 << QStringList{"", "9", "0", "", "", "", ""};
    }

    void tableShowsTheStandings() {
        QFETCH(int, row);
        QFETCH(QStringList, cells);
        StatisticsPage page;
        page.SetStandings(StandingsOf(kWorkedExample));
        const QTableView* table = page.Table();
        QCOMPARE(table->model()->rowCount(), 3);
        // The exact columns follow (exactColumnsShowTheSoundsTimes).
        QCOMPARE(table->model()->columnCount(), 7 + 2);
        const QStringList header{"Место",       "Участник №",   "Кругов",    "Последний круг",
                                 "Лучший круг", "Средний круг", "Отставание"};
        for (int col = 0; col < 7; ++col) {
            QCOMPARE(table->model()->headerData(col, Qt::Horizontal).toString().replace('\n', ' '),
                     header[col]);
            QCOMPARE(Cell(table, row, col), cells[col]);
        }
        QVERIFY(!(table->model()->flags(table->model()->index(row, 3)) & Qt::ItemIsEditable));
    }

    // The standings are the program's to write: no cell of the table is editable, and no key opens an
    // editor over one.
    void tableOpensNoEditor() {
        StatisticsPage page;
        page.SetStandings(StandingsOf(kWorkedExample));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableView* table = page.Table();
        const QAbstractItemModel* model = table->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int col = 0; col < model->columnCount(); ++col)
                QVERIFY(!(model->flags(model->index(row, col)) & Qt::ItemIsEditable));
        }
        table->setCurrentIndex(model->index(0, 1));
        table->setFocus();
        for (const Qt::Key key : {Qt::Key_F2, Qt::Key_5, Qt::Key_Return}) QTest::keyClick(table, key);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                           table->visualRect(model->index(1, 1)).center());
        QVERIFY(table->findChildren<QLineEdit*>().isEmpty());
        QCOMPARE(Cell(table, 0, 1), QString("12"));
    }

    // Only the best lap's cell stands out, in whichever row it is: here neither the first nor the last.
    void bestLapOfTheRaceStandsOut() {
        StatisticsPage page;
        // 7's first lap is faster than anything of the others'.
        page.SetStandings(StandingsOf({{"12", "00:01:05:32", "00:02:11:03", "00:03:15:90"},
                                       {"7", "00:01:00:00", "00:02:20:47"},
                                       {"5", "00:01:06:00", "00:02:30:00"},
                                       {"9", ""}}));
        const QAbstractItemModel* model = page.Table()->model();
        QCOMPARE(model->rowCount(), 4);
        for (int row = 0; row < model->rowCount(); ++row) {
            // The exact columns have a best lap of their own (exactColumnsShowTheSoundsTimes).
            for (int col = 0; col < page.Model()->ExactColumn(); ++col) {
                const QModelIndex index = model->index(row, col);
                const bool best = row == 1 && col == 4;
                QCOMPARE(index.data(Qt::FontRole).value<QFont>().bold(), best);
                QCOMPARE(index.data(Qt::BackgroundRole).isValid(), best);
                QCOMPARE(index.data(Qt::ToolTipRole).isValid(), best);
            }
        }
        QCOMPARE(Cell(page.Table(), 1, 1), QString("7"));
        QCOMPARE(Cell(page.Table(), 1, 4), QString("00:01:00:00"));
        QCOMPARE(model->index(1, 4).data(Qt::BackgroundRole).value<QColor>(),
                 StandingsModel::BestLapBackground());
        QCOMPARE(model->index(1, 4).data(Qt::ToolTipRole).toString(), QString("Лучший круг заезда: круг 1"));
    }

    // A rider's colour mark stands beside his number, in the colour of his line, for every charted rider
    // with a lap: not for one without a lap, nor for those beyond the charted ones.
    void colourMarksTheChartedRiders_data() {
        QTest::addColumn<int>("more");
        QTest::newRow("fewRiders") << 0;
        QTest::newRow("moreThanCharted") << StatisticsPage::kMaxChartedCompetitors + 2;
    }
    void colourMarksTheChartedRiders() {
        QFETCH(int, more);
        Rows rows = {{"12", "00:01:05:32", "00:02:11:03"}, {"9", ""}, {"7", "00:01:09:84"}};
        for (int r = 0; r < more; ++r) rows.push_back({std::to_string(100 + r), "00:01:30:00"});
        StatisticsPage page;
        page.SetStandings(StandingsOf(rows));
        const QAbstractItemModel* model = page.Table()->model();
        QCOMPARE(model->rowCount(), static_cast<int>(rows.size()));
        for (int row = 0; row < model->rowCount(); ++row) {
            const Standings::Competitor& c =
                page.Model()->Current().competitors[static_cast<std::size_t>(row)];
            const bool marked = row < StatisticsPage::kMaxChartedCompetitors && !c.laps.empty();
            for (int col = 0; col < model->columnCount(); ++col) {
                const QVariant mark = model->index(row, col).data(Qt::DecorationRole);
                QCOMPARE(mark.isValid(), marked && col == 1);
                if (mark.isValid()) {
                    QCOMPARE(mark.value<QColor>(), CompetitorColour(c.row));
                    QLineSeries* line = SeriesNamed(page.Chart(), QString::fromStdString(c.number));
                    QVERIFY(line);
                    QCOMPARE(line->pen().color(), mark.value<QColor>());
                }
            }
        }
        // The rows of 12 and 7 in the lap table are 1 and 3: their marks differ.
        QVERIFY(model->index(0, 1).data(Qt::DecorationRole).value<QColor>() !=
                model->index(1, 1).data(Qt::DecorationRole).value<QColor>());
    }

    void chartDrawsEveryCompetitorsLaps() {
        StatisticsPage page;
        page.SetStandings(StandingsOf(kWorkedExample));
        QChart* chart = page.Chart();
        // 9 has no lap yet and so no line.
        QCOMPARE(chart->series().size(), 2);
        QLineSeries* leader = SeriesNamed(chart, "12");
        QLineSeries* second = SeriesNamed(chart, "7");
        QVERIFY(leader && second);
        QCOMPARE(leader->points(), (QList<QPointF>{{1, 65.32}, {2, 65.71}, {3, 64.87}}));
        QCOMPARE(second->points(), (QList<QPointF>{{1, 69.84}, {2, 70.63}}));
        QVERIFY(leader->pen().color() != second->pen().color());
        QVERIFY(chart->legend()->isVisible());

        // A later race replaces the lines; a cleared one leaves none.
        page.SetStandings(StandingsOf({{"3", "00:00:40:00"}}));
        QCOMPARE(chart->series().size(), 1);
        QCOMPARE(chart->series().front()->name(), QString("3"));
        page.SetStandings(Standings{});
        QCOMPARE(chart->series().size(), 0);
        QCOMPARE(page.Table()->model()->rowCount(), 0);
    }

    // At the size of the window's tab page, with the lines of two riders and more: the legend stays
    // off the plot and off the labels of its time axis, whose top one reaches above the plot.
    void legendLeavesThePlotAndItsAxisFree_data() {
        QTest::addColumn<int>("riders");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("twelve") << 12;
    }
    void legendLeavesThePlotAndItsAxisFree() {
        QFETCH(int, riders);
        Rows rows;
        for (int r = 0; r < riders; ++r)
            rows.push_back(
                {std::to_string(r + 1), "00:01:0" + std::to_string(r % 10) + ":00", "00:02:11:03"});
        StatisticsPage page;
        page.resize(521, 193);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.SetStandings(StandingsOf(rows));
        QCoreApplication::processEvents();
        QChart* chart = page.Chart();
        QVERIFY(chart->legend()->isVisible());
        const QRectF legend = chart->legend()->geometry();
        const QRectF plot = chart->plotArea();
        QVERIFY(plot.height() > 0);
        const qreal halfLabel = QFontMetricsF(page.font()).height() / 2;
        QVERIFY2(legend.bottom() <= plot.top() - halfLabel,
                 qPrintable(QStringLiteral("legend %1..%2, plot from %3")
                                .arg(legend.top())
                                .arg(legend.bottom())
                                .arg(plot.top())));
    }

    // At the window's page size, a smaller and a larger one, after a race before: the chart's labels show
    // whole and apart from each other, none left over from the race before. (The table's rows in the
    // window: MainWindowTest.)
    void labelsShowWholeAtEveryHeight_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("window") << QSize(534, 210);
        QTest::newRow("small") << QSize(480, 170);
        QTest::newRow("large") << QSize(534, 420);
    }
    void labelsShowWholeAtEveryHeight() {
        QFETCH(QSize, size);
        Rows rows;
        for (int r = 0; r < 12; ++r)
            rows.push_back(
                {std::to_string(r + 1), "00:01:0" + std::to_string(r % 10) + ":00", "00:02:11:03"});
        StatisticsPage page;
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.SetStandings(StandingsOf({{"3", "00:00:40:00"}}));
        QCoreApplication::processEvents();
        page.SetStandings(StandingsOf(rows));
        QCoreApplication::processEvents();

        const auto* view = page.findChild<QChartView*>();
        QVERIFY(view->height() >= view->minimumHeight());
        for (QAbstractAxis* axis : page.Chart()->axes()) QVERIFY(!axis->labelsTruncated());
        QList<QGraphicsTextItem*> texts;
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text && text->isVisible() && !text->toPlainText().isEmpty()) texts << text;
        }
        QCOMPARE(std::count_if(texts.begin(), texts.end(), [](auto* t) { return t->toPlainText() == "сек"; }),
                 1);
        for (qsizetype a = 0; a < texts.size(); ++a) {
            for (qsizetype b = a + 1; b < texts.size(); ++b) {
                QVERIFY2(
                    !texts[a]->sceneBoundingRect().intersects(texts[b]->sceneBoundingRect()),
                    qPrintable(texts[a]->toPlainText() + QStringLiteral(" / ") + texts[b]->toPlainText()));
            }
        }
        const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty()) page.grab().save(dir + QStringLiteral("/statistics-%1.png").arg(size.height()));
    }

    // The passes' onsets measure the exact columns and the chart; a lap that ends in a pass stamped by
    // hand is timed by its time texts, marked, and the legend says what the mark means.
    // The table shows every column of the list that its groups take, in the list's order, under its
    // title and with its cells: a column added to the list shows without a change here.
    void tableShowsEveryColumnOfTheList_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("numbers") << false;
        QTest::newRow("names") << true;
    }

    void tableShowsEveryColumnOfTheList() {
        QFETCH(bool, named);
        Standings standings = StandingsOf(kWorkedExample);
        standings.competitors[1].name = "Ёлкин Пётр";
        StandingsModel model;
        model.SetNamed(named);
        model.SetStandings(standings);
        std::vector<const StandingsColumn*> columns;
        for (const StandingsColumn& column : AllStandingsColumns())
            if (column.group != ColumnGroup::kNamed || named) columns.push_back(&column);
        QCOMPARE(model.columnCount(), static_cast<int>(columns.size()));
        for (int col = 0; col < model.columnCount(); ++col) {
            const StandingsColumn& column = *columns[static_cast<std::size_t>(col)];
            QCOMPARE(model.headerData(col, Qt::Horizontal).toString().replace('\n', ' '),
                     QString::fromUtf8(column.title));
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, col);
                const Standings::Competitor& c = standings.competitors[static_cast<std::size_t>(row)];
                QCOMPARE(index.data().toString(), QString::fromStdString(column.cell(c)));
                const auto alignment = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
                QCOMPARE(bool(alignment & Qt::AlignLeft), column.leftAligned);
            }
        }
    }

    void exactColumnsShowTheSoundsTimes() {
        test::RideCells log{2, 1};
        LapTable lapTable{1, 2};
        // Number, time text, onset in samples (22050 a second): 65.30 s, 131.00 s, 195.88 s, 69.82 s.
        const std::vector<std::tuple<std::string, std::string, std::optional<std::int64_t>>> passes = {
            {"12", "00:01:05:32", 1439865}, {"7", "00:01:09:84", 1539531},
            {"12", "00:02:11:03", 2888550}, {"7", "00:02:20:47", std::nullopt},
            {"12", "00:03:15:90", 4319154},
        };
        for (std::size_t i = 0; i < passes.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            log.SetCell(0, row, std::get<0>(passes[i]));
            log.SetCell(1, row, std::get<1>(passes[i]));
            log.SetRowValue(row, std::get<2>(passes[i]));
        }
        log.SetRowCount(static_cast<int>(passes.size()) + 1);
        RebuildLapTable(log, lapTable);
        StatisticsPage page;
        page.SetStandings(ComputeStandings(lapTable, log));
        const QTableView* table = page.Table();
        const int exact = page.Model()->ExactColumn();
        QCOMPARE(table->model()->headerData(exact, Qt::Horizontal).toString(),
                 QString("Лучший\nкруг, точно"));
        QCOMPARE(table->model()->headerData(exact + 1, Qt::Horizontal).toString(),
                 QString("Средний\nкруг, точно"));
        QCOMPARE(Cell(table, 0, 1), QString("12"));
        QCOMPARE(Cell(table, 0, exact), QString("1:04.880"));
        QCOMPARE(Cell(table, 0, exact + 1), QString("1:05.293"));
        QCOMPARE(Cell(table, 1, exact), QString("1:09.820"));
        QCOMPARE(Cell(table, 1, exact + 1), QString("1:10.225*"));
        // The present columns are the time texts' as before.
        QCOMPARE(Cell(table, 0, 4), QString("00:01:04:87"));
        QCOMPARE(Cell(table, 1, 5), QString("00:01:10:24"));
        QCOMPARE(Cell(table, 1, exact + 1, Qt::ToolTipRole), QString::fromStdString(ExactLapLegend()));
        QVERIFY(Cell(table, 1, exact, Qt::ToolTipRole).isEmpty());
        // The race's fastest exact lap stands out in its column.
        QVERIFY(table->model()->index(0, exact).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!table->model()->index(1, exact).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!page.ExactLegend()->isHidden());
        QCOMPARE(page.ExactLegend()->text(), QString::fromStdString(ExactLapLegend()));

        QLineSeries* leader = SeriesNamed(page.Chart(), "12");
        QLineSeries* second = SeriesNamed(page.Chart(), "7");
        QVERIFY(leader && second);
        QCOMPARE(leader->points(), (QList<QPointF>{{1, 65.3}, {2, 65.7}, {3, 64.88}}));
        QCOMPARE(second->points(), (QList<QPointF>{{1, 69.82}, {2, 70.63}}));

        // With every pass heard, nothing is marked and the legend goes.
        log.SetCell(1, 4, "00:02:20:49");
        log.SetRowValue(4, 3097584);  // 140.48 s
        RebuildLapTable(log, lapTable);
        page.SetStandings(ComputeStandings(lapTable, log));
        QCOMPARE(Cell(table, 1, exact + 1), QString("1:10.240"));
        QVERIFY(page.ExactLegend()->isHidden());
    }

    // The exact best lap stands out on the rider who holds it, with its own lap in the tip, wherever the
    // stamped best stands. Heard, 9's first lap and 5's second both took 1.500 and 9's ended first, so 9
    // holds the exact record; stamped, 5's second lap took 1.51 and 9's first 1.52 or 1.50.
    void exactBestStandsOutOnItsHolder_data() {
        QTest::addColumn<QString>("firstPass");  // 9's first pass as stamped
        QTest::addColumn<int>("bestRow");
        QTest::addColumn<int>("bestLap");
        QTest::newRow("stamped best on another rider") << "00:00:01:52" << 0 << 2;
        QTest::newRow("stamped best on the same rider") << "00:00:01:50" << 1 << 1;
    }
    void exactBestStandsOutOnItsHolder() {
        QFETCH(QString, firstPass);
        QFETCH(int, bestRow);
        QFETCH(int, bestLap);
        test::RideCells log{2, 1};
        LapTable lapTable{1, 2};
        // Number, time text, onset in samples (22050 a second).
        const std::vector<std::tuple<std::string, std::string, std::int64_t>> passes = {
            {"9", firstPass.toStdString(), 33075}, {"5", "00:00:03:00", 66150},  {"9", "00:00:04:40", 97020},
            {"5", "00:00:04:51", 99225},           {"5", "00:00:07:00", 154350},
        };
        for (std::size_t i = 0; i < passes.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            log.SetCell(0, row, std::get<0>(passes[i]));
            log.SetCell(1, row, std::get<1>(passes[i]));
            log.SetRowValue(row, std::get<2>(passes[i]));
        }
        log.SetRowCount(static_cast<int>(passes.size()) + 1);
        RebuildLapTable(log, lapTable);
        StatisticsPage page;
        page.SetStandings(ComputeStandings(lapTable, log));
        const QTableView* table = page.Table();
        const int best = page.Model()->BestLapColumn();
        const int exact = page.Model()->BestExactLapColumn();
        QCOMPARE(Cell(table, 0, 1), QString("5"));
        QCOMPARE(Cell(table, 1, 1), QString("9"));
        QCOMPARE(Cell(table, 1, exact), QString("0:01.500"));
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < table->model()->columnCount(); ++col) {
                const QModelIndex index = table->model()->index(row, col);
                const bool marked = (row == bestRow && col == best) || (row == 1 && col == exact);
                QCOMPARE(index.data(Qt::FontRole).value<QFont>().bold(), marked);
                QCOMPARE(index.data(Qt::BackgroundRole).isValid(), marked);
            }
        }
        QCOMPARE(Cell(table, bestRow, best, Qt::ToolTipRole),
                 QString("Лучший круг заезда: круг %1").arg(bestLap));
        QCOMPARE(Cell(table, 1, exact, Qt::ToolTipRole), QString("Лучший круг заезда: круг 1"));
        QVERIFY(Cell(table, 0, exact, Qt::ToolTipRole).isEmpty());
    }

    // The live page and its JSON show the statistics table's values for the same ride, field by field:
    // place, number, name, laps, last, best and exact laps, gap, and the best lap with its holder. The
    // rides differ in who holds the best lap (not the leader, on a lap that is not the rider's last) and
    // in whether riders have names.
    void liveResultsShowWhatTheTableShows_data() {
        QTest::addColumn<QStringList>("passes");  // number, time, onset in seconds or "" (by hand)
        QTest::addColumn<QStringList>("names");   // number=name of the start list
        QTest::newRow("bestBehindTheLeader")
            << QStringList{"12", "00:01:05:32", "65.309",  "7", "00:01:09:84", "69.822",
                           "5",  "00:01:10:00", "",        "7", "00:02:09:00", "128.996",
                           "12", "00:02:11:03", "131.017", "5", "00:02:30:00", "149.993",
                           "12", "00:03:15:90", "195.884", "7", "00:03:20:47", "200.455"}
            << QStringList{"7=Ёлкин \"Ёж\" Пётр", "5=Анна Ли"};
        QTest::newRow("bestOfTheThirdOnItsFirstLap")
            << QStringList{"3",  "00:00:41:10", "41.093",  "8", "00:00:50:00", "49.990",
                           "21", "00:00:55:55", "55.541",  "8", "00:01:52:00", "",
                           "21", "00:01:58:00", "117.990", "8", "00:02:51:00", "170.988",
                           "3",  "00:02:55:00", "174.990"}
            << QStringList{};
    }

    void liveResultsShowWhatTheTableShows() {
        QFETCH(QStringList, passes);
        QFETCH(QStringList, names);
        test::FormFixture fx;
        MainForm& f = *fx.form;
        f.Live().SetListener([] {});
        StatisticsPage page;
        page.Follow(f);
        if (!names.isEmpty()) {
            StartList list;
            for (const QString& pair : names)
                list.Set({pair.section('=', 0, 0).toStdString(), pair.section('=', 1).toStdString(), {}});
            f.SetStartList(list, false);
        }
        for (qsizetype i = 0; i + 2 < passes.size(); i += 3) {
            const std::string time = passes[i + 1].toStdString();
            const std::int32_t row = f.CurrentRide().PutInRowFor(time);
            QVERIFY(f.AddPass(time, passes[i].toStdString()));
            if (!passes[i + 2].isEmpty()) f.PassOnsetSet(row, passes[i + 2].toDouble());
        }
        f.RebuildLapTable();
        fx.loop.ProcessMessages();
        const std::shared_ptr<const RaceSnapshot> snapshot = f.Live().Current();
        QVERIFY(snapshot);

        // The statistics table's cells by column name.
        const QAbstractItemModel* model = page.Table()->model();
        QMap<QString, int> column;
        for (int col = 0; col < model->columnCount(); ++col)
            column[model->headerData(col, Qt::Horizontal).toString().replace('\n', ' ')] = col;
        const auto shown = [&](int row, const char* name) {
            if (!column.contains(QString::fromUtf8(name))) return QString();
            return model->index(row, column[QString::fromUtf8(name)]).data().toString();
        };
        const int riders = model->rowCount();
        QCOMPARE(riders, 3);

        const QJsonObject race =
            QJsonDocument::fromJson(QByteArray::fromStdString(RaceJson(*snapshot))).object();
        const QJsonArray standings = race["standings"].toArray();
        const QList<QMap<QString, QStringList>> pageRows =
            PageRows(QString::fromStdString(RacePageHtml("{{standings}}", *snapshot)));
        QCOMPARE(standings.size(), riders);
        QCOMPARE(pageRows.size(), riders);
        bool anyMark = false;
        for (int row = 0; row < riders; ++row) {
            const QJsonObject json = standings[row].toObject();
            const QMap<QString, QStringList>& html = pageRows[row];
            const auto jsonText = [&](const char* key) {
                const QJsonValue v = json[QString::fromUtf8(key)];
                return v.isDouble() ? QString::number(v.toInt()) : v.toString();
            };
            for (const auto& [key, cls, which, name] : test::LiveFields()) {
                const QString table = ValueOf(shown(row, name));
                const QString label = QStringLiteral("row %1, %2").arg(row).arg(QString::fromUtf8(key));
                const QString fromJson = ValueOf(jsonText(key));
                const QStringList cells = html.value(QString::fromUtf8(cls));
                const QString fromPage = static_cast<qsizetype>(which) < cells.size()
                                             ? ValueOf(cells[static_cast<qsizetype>(which)])
                                             : QStringLiteral("(none)");
                // A place 0 is a rider without a lap, an empty cell in the table.
                if (!(QString(key) == "place" && fromJson == "0"))
                    QVERIFY2(fromJson == table,
                             qPrintable(label + ": JSON " + fromJson + ", table " + table));
                QVERIFY2(fromPage == table, qPrintable(label + ": page " + fromPage + ", table " + table));
                anyMark = anyMark || table.endsWith('*');
            }
            // The gap's parts: whole laps behind, or on the same lap count the time behind.
            const QString gap = shown(row, "Отставание");
            if (json["lapsBehind"].toInt() > 0)
                QVERIFY(gap.startsWith(QStringLiteral("+%1 ").arg(json["lapsBehind"].toInt())));
            else if (!gap.isEmpty())
                QCOMPARE("+" + ValueOf(json["timeBehind"].toString()), ValueOf(gap));
        }
        QVERIFY(anyMark);

        // The best lap: its time, its rider and its lap are those the table marks.
        int holder = -1;
        for (int row = 0; row < riders; ++row)
            if (model->index(row, page.Model()->BestLapColumn()).data(Qt::BackgroundRole).isValid())
                holder = row;
        QVERIFY(holder >= 0);
        const QModelIndex marked = model->index(holder, page.Model()->BestLapColumn());
        const QString lap = marked.data(Qt::ToolTipRole).toString().section(' ', -1);
        const QJsonObject best = race["bestLap"].toObject();
        QCOMPARE(best["number"].toString(), shown(holder, "Участник №"));
        QCOMPARE(QString::number(best["lap"].toInt()), lap);
        QCOMPARE(ValueOf(best["time"].toString()), ValueOf(marked.data().toString()));
        QCOMPARE(best["name"].toString(), column.contains("Имя") ? shown(holder, "Имя") : QString());
        const QString bestText = QString::fromStdString(RacePageHtml("{{best}}", *snapshot))
                                     .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        static const QRegularExpression parts(QStringLiteral("^(\\S+) — № (\\S+)(?: (.+))?, круг (\\d+)$"));
        const QRegularExpressionMatch m = parts.match(bestText);
        QVERIFY2(m.hasMatch(), qPrintable(bestText));
        QCOMPARE(ValueOf(m.captured(1)), ValueOf(marked.data().toString()));
        QCOMPARE(m.captured(2), shown(holder, "Участник №"));
        QCOMPARE(m.captured(3), column.contains("Имя") ? shown(holder, "Имя") : QString());
        QCOMPARE(m.captured(4), lap);
        // The holder is not simply the leader, nor the best lap simply the holder's last.
        QVERIFY(holder > 0);
        QVERIFY(lap != shown(holder, "Кругов"));
    }

    void followsTheFormAndOutlivesNothing() {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        auto page = std::make_unique<StatisticsPage>();
        page->Follow(f);
        f.Laps().SetColCount(2);
        f.Laps().SetCell(0, 1, "7");
        f.Laps().SetCell(1, 1, "00:01:09:84");
        fx.loop.ProcessMessages();
        QCOMPARE(page->Table()->model()->rowCount(), 1);
        QCOMPARE(Cell(page->Table(), 0, 4), QString("00:01:09:84"));

        page.reset();
        f.Ui().resetButton.Click();
        fx.loop.ProcessMessages();
        QCOMPARE(f.Ui().bestLapLabel.Caption(), std::string("—"));
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::StatisticsPageTest)
#include "StatisticsPageTest.moc"
