#include "qt/StatisticsPage.h"

#include <QChart>
#include <QChartView>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>

#include <QHBoxLayout>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "app/StatisticsPageForm.h"
#include "qt/ResultsPrinter.h"
#include "qt/StandingsModel.h"
#include "qt/Text.h"
#include "results/Columns.h"

namespace korvane {

StatisticsPage::StatisticsPage(QWidget* parent)
    : QWidget(parent),
      model_(new StandingsModel(this)),
      table_(new QTableView),
      chart_(new QChart),
      chartView_(new QChartView(chart_)),
      lapAxis_(new QValueAxis),
      secondsAxis_(new QValueAxis),
      splitter_(new QSplitter(Qt::Vertical)),
      exactLegend_(new QLabel(QString::fromStdString(ExactLapLegend()))),
      printButton_(new QPushButton(QStringLiteral("Печать…"))),
      pdfButton_(new QPushButton(QStringLiteral("Сохр. PDF"))),
      csvButton_(new QPushButton(QStringLiteral("Сохр. CSV"))) {
    table_->setObjectName("StatisticsTable");
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setMinimumSectionSize(20);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setStretchLastSection(true);

    chart_->setObjectName("StatisticsChart");
    chart_->setBackgroundRoundness(0);
    // The legend stands in the chart's own layout, which keeps it off the plot and its axes; without its
    // margins it takes one line above the plot, all this short page can give.
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->legend()->setBackgroundVisible(false);
    chart_->legend()->setContentsMargins(0, 0, 0, 0);
    chart_->legend()->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setFrameShape(QFrame::NoFrame);
    lapAxis_->setLabelFormat("%d");
    lapAxis_->setTickType(QValueAxis::TicksDynamic);
    lapAxis_->setTickAnchor(1);
    secondsAxis_->setLabelFormat("%.0f");
    // Only the time axis has a title: beside the plot it costs width, which the page has, while a
    // title under the lap numbers would cost height, which it has not.
    secondsAxis_->setTitleText("сек");
    chart_->addAxis(lapAxis_, Qt::AlignBottom);
    chart_->addAxis(secondsAxis_, Qt::AlignLeft);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { FitSecondsTicks(); });

    exactLegend_->setObjectName("StatisticsExactLegend");
    exactLegend_->setWordWrap(true);
    exactLegend_->hide();
    // The legend stays with the table it explains, above the splitter's handle.
    auto* tablePart = new QWidget;
    auto* tableLayout = new QVBoxLayout(tablePart);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    tableLayout->addWidget(table_);
    tableLayout->addWidget(exactLegend_);
    // The results to hand out, in a column beside the chart: the table keeps its width, and the page
    // its height for the table's rows and the chart's axes.
    auto* chartPart = new QWidget;
    auto* chartLayout = new QHBoxLayout(chartPart);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(2);
    chartLayout->addWidget(chartView_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->setSpacing(2);
    chartLayout->addLayout(buttons);
    splitter_->addWidget(tablePart);
    splitter_->addWidget(chartPart);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { splitMoved_ = true; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    printButton_->setObjectName("StatisticsPrintButton");
    pdfButton_->setObjectName("StatisticsPdfButton");
    csvButton_->setObjectName("StatisticsCsvButton");
    auto* csvMenu = new QMenu(csvButton_);
    csvMenu->addAction(QStringLiteral("Итоги…"), this, [this] { OnSaveCsv(true); });
    csvMenu->addAction(QStringLiteral("Таблица кругов…"), this, [this] { OnSaveCsv(false); });
    csvButton_->setMenu(csvMenu);
    for (QPushButton* b : {printButton_, pdfButton_, csvButton_}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    connect(printButton_, &QPushButton::clicked, this, &StatisticsPage::OnPrint);
    connect(pdfButton_, &QPushButton::clicked, this, &StatisticsPage::OnSavePdf);

    FitToFont();
    SetStandings(Standings{});
}

void StatisticsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window gives its own font once the page is placed in it.
    if (event->type() == QEvent::FontChange) {
        FitToFont();
        RebuildChart(model_->Current());
        FitSplit();
    }
}

void StatisticsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitSplit();
}

void StatisticsPage::FitToFont() {
    // The header takes a font of its own kind from the platform and would keep it.
    table_->horizontalHeader()->setFont(font());
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
    chart_->legend()->setFont(font());
    // The mark's legend is a footnote to the table, in a smaller hand: each of its lines is a line less
    // of the table.
    QFont footnote = font();
    footnote.setPixelSize(std::max(6, QFontInfo(font()).pixelSize() * 5 / 6));
    exactLegend_->setFont(footnote);
    secondsAxis_->setTitleFont(font());
    for (QValueAxis* axis : {lapAxis_, secondsAxis_}) axis->setLabelsFont(font());
    // The legend's line, the lap numbers and two spans of seconds (three labels) with the ticks and
    // margins around them, where the page has the room; one span where it has not. A label is drawn a
    // little higher than its text.
    const int label = fontMetrics().height() + 4;
    chartWanted_ = 5 * label + 6;
    chartView_->setMinimumHeight(4 * label + 6);
    table_->resizeColumnsToContents();
}

int StatisticsPage::TableHeight(int rows) const {
    const int frame = 2 * table_->frameWidth();
    int height = frame + table_->horizontalHeader()->sizeHint().height() +
                 table_->verticalHeader()->defaultSectionSize() * std::max(1, rows);
    if (table_->horizontalHeader()->length() > table_->width() - frame)
        height += table_->horizontalScrollBar()->sizeHint().height();
    if (!exactLegend_->isHidden()) height += exactLegend_->heightForWidth(table_->width());
    return height;
}

void StatisticsPage::FitSplit() {
    if (splitMoved_) return;
    const int room = splitter_->height() - splitter_->handleWidth();
    if (room <= 0) return;
    // Two rows at least, before the chart has all it wants; the splitter keeps each part's minimum.
    const int rows = model_->rowCount();
    const int table =
        std::min(TableHeight(rows), std::max(room - chartWanted_, TableHeight(std::min(rows, 2))));
    splitter_->setSizes({table, room - table});
}

void StatisticsPage::Follow(StatisticsPageForm& form) {
    form_ = &form;
    for (QPushButton* b : {printButton_, pdfButton_, csvButton_}) b->setEnabled(true);
    QPointer<StatisticsPage> self(this);
    form.StandingsChanged().Connect([self, &form] {
        if (self) self->SetStandings(form.CurrentStandings());
    });
    SetStandings(form.CurrentStandings());
}

namespace {

// The sheet's PDF, made from the copy alone (on the export's worker).
ExportJobs::Build PdfBuild(ResultsSheetSource source) {
    return [source = std::move(source)] {
        QByteArray pdf;
        QString problem;
        if (!qt::ResultsPdf(source.Make(), pdf, problem))
            return ExportJobs::Built{"", "PDF не сохранён: " + qt::ToCore(problem)};
        return ExportJobs::Built{std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())), ""};
    };
}

}  // namespace

bool StatisticsPage::Save(const QString& path, ExportJobs::Build build) {
    if (!form_ || form_->Exports().RefusedWhileBusy()) return false;
    form_->Exports().Save(qt::ToCore(path), std::move(build));
    return true;
}

bool StatisticsPage::SavePdf(const QString& path) {
    return form_ && Save(path, PdfBuild(form_->ResultsSheetSnapshot()));
}

bool StatisticsPage::SaveStandingsCsv(const QString& path) {
    return form_ && Save(path, form_->StandingsCsvBuild());
}

bool StatisticsPage::SaveLapTableCsv(const QString& path) {
    return form_ && Save(path, form_->LapTableCsvBuild());
}

void StatisticsPage::OnPrint() {
    if (!form_ || form_->Exports().RefusedWhileBusy()) return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Печать результатов"));
    if (dialog.exec() != QDialog::Accepted) return;
    // The printer goes with the job: drawn on the worker, it is gone when the job is.
    form_->Exports().Run([printer, source = form_->ResultsSheetSnapshot()] {
        return qt::PrintResultsSheet(source.Make(), *printer)
                   ? std::string()
                   : std::string("Не удалось напечатать результаты: принтер не принял лист.");
    });
}

void StatisticsPage::OnSavePdf() {
    if (!form_) return;
    form_->SavePdfThroughDialog([form = form_] { return PdfBuild(form->ResultsSheetSnapshot()); });
}

void StatisticsPage::OnSaveCsv(bool standings) {
    if (!form_) return;
    if (standings) {
        form_->SaveStandingsCsvThroughDialog();
    } else {
        form_->SaveLapTableCsvThroughDialog();
    }
}

void StatisticsPage::SetStandings(const Standings& standings) {
    model_->SetNamed(form_ && form_->RidersNamed());
    model_->SetChartedCount(
        std::min<int>(kMaxChartedCompetitors, static_cast<int>(standings.competitors.size())));
    model_->SetStandings(standings);
    exactLegend_->setVisible(AnyExactLapMarked(standings));
    table_->resizeColumnsToContents();
    RebuildChart(standings);
    FitSplit();
}

void StatisticsPage::RebuildChart(const Standings& standings) {
    chart_->removeAllSeries();
    int lastLap = 1;
    double low = 0;
    double high = 0;
    bool any = false;
    const std::size_t charted = std::min<std::size_t>(kMaxChartedCompetitors, standings.competitors.size());
    for (std::size_t i = 0; i < charted; ++i) {
        const Standings::Competitor& c = standings.competitors[i];
        if (c.laps.empty()) continue;
        auto* series = new QLineSeries;
        series->setName(QString::fromStdString(c.number));
        QPen pen(CompetitorColour(c.row));
        pen.setWidthF(1.5);
        series->setPen(pen);
        series->setPointsVisible(true);
        for (const Standings::Lap& lap : c.laps) {
            if (!lap.exactDuration) continue;
            const double seconds = static_cast<double>(*lap.exactDuration) / 1e6;
            series->append(lap.lap, seconds);
            lastLap = std::max(lastLap, lap.lap);
            low = any ? std::min(low, seconds) : seconds;
            high = any ? std::max(high, seconds) : seconds;
            any = true;
        }
        chart_->addSeries(series);
        series->attachAxis(lapAxis_);
        series->attachAxis(secondsAxis_);
    }

    // Whole laps only: a tick on every lap, or on every few laps in a long race.
    lapAxis_->setRange(0.5, lastLap + 0.5);
    lapAxis_->setTickInterval(std::max(1, (lastLap + 9) / 10));
    secondsLow_ = any ? low : 0;
    secondsHigh_ = any ? high : 60;
    FitSecondsTicks();
    chart_->legend()->setVisible(!chart_->series().isEmpty());
}

void StatisticsPage::FitSecondsTicks() {
    // Labels closer than their text's height run into each other (and are cut short); four lines at most.
    const qreal label = QFontMetricsF(secondsAxis_->labelsFont()).height() + 3;
    const qreal plot = chart_->plotArea().height();
    const int spans = plot > 0 ? std::clamp(static_cast<int>(plot / label), 1, 3) : 3;
    const double low = secondsLow_;
    const double high = secondsHigh_;
    auto spansOf = [&](double step) { return std::ceil(high / step) - std::floor(low / step); };
    double step = 1;
    for (const double candidate : {1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600, 1200, 1800, 3600}) {
        step = candidate;
        if (spansOf(step) <= spans) break;
    }
    while (spansOf(step) > spans) step *= 2;
    const double bottom = std::floor(low / step) * step;
    double top = std::ceil(high / step) * step;
    if (top == bottom) top += step;
    secondsAxis_->setRange(bottom, top);
    secondsAxis_->setTickCount(static_cast<int>(std::lround((top - bottom) / step)) + 1);
}

}  // namespace korvane
