#include "qt/StatisticsPage.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPointer>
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

#include "app/MainForm.h"
#include "qt/ResultsPrinter.h"
#include "qt/StandingsModel.h"
#include "qt/Text.h"

namespace korvane {

StatisticsPage::StatisticsPage(QWidget* parent)
    : QWidget(parent),
      model_(new StandingsModel(this)),
      table_(new QTableView),
      chart_(new QChart),
      chartView_(new QChartView(chart_)),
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
    chartView_->setMinimumHeight(60);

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
    splitter_->addWidget(tablePart);
    splitter_->addWidget(chartView_);
    splitter_->setChildrenCollapsible(false);
    // The table's own size hint would take nearly all of the page; half and half is what both need
    // at the size of the window's tab page, and the handle moves the line.
    splitter_->setSizes({100, 100});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(splitter_);

    // The results to hand out, in a row under the chart: the table keeps its width.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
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
    connect(printButton_, &QPushButton::clicked, this, &StatisticsPage::OnPrint);
    connect(pdfButton_, &QPushButton::clicked, this, &StatisticsPage::OnSavePdf);
    layout->addLayout(buttons);

    FitToFont();
    SetStandings(Standings{});
}

void StatisticsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window gives its own font once the page is placed in it.
    if (event->type() == QEvent::FontChange) {
        FitToFont();
        RebuildChart(model_->Current());
    }
}

void StatisticsPage::FitToFont() {
    // The header takes a font of its own kind from the platform and would keep it.
    table_->horizontalHeader()->setFont(font());
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
    chart_->legend()->setFont(font());
    table_->resizeColumnsToContents();
}

void StatisticsPage::Follow(MainForm& form) {
    form_ = &form;
    for (QPushButton* b : {printButton_, pdfButton_, csvButton_}) b->setEnabled(true);
    QPointer<StatisticsPage> self(this);
    form.StandingsChanged.Connect([self, &form] {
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
    form_->pdfSaveDialog.SetTitle("Сохранить результаты в PDF");
    form_->SaveThroughDialog(form_->pdfSaveDialog,
                             [form = form_] { return PdfBuild(form->ResultsSheetSnapshot()); });
}

void StatisticsPage::OnSaveCsv(bool standings) {
    if (!form_) return;
    MainForm& form = *form_;
    if (standings) {
        form.standingsCsvSaveDialog.SetTitle("Сохранить итоги в CSV");
        form.SaveThroughDialog(form.standingsCsvSaveDialog, [&form] { return form.StandingsCsvBuild(); });
    } else {
        form.lapTableCsvSaveDialog.SetTitle("Сохранить таблицу кругов в CSV");
        form.SaveThroughDialog(form.lapTableCsvSaveDialog, [&form] { return form.LapTableCsvBuild(); });
    }
}

void StatisticsPage::SetStandings(const Standings& standings) {
    model_->SetNamed(form_ && !form_->Riders().Empty());
    model_->SetChartedCount(
        std::min<int>(kMaxChartedCompetitors, static_cast<int>(standings.competitors.size())));
    model_->SetStandings(standings);
    exactLegend_->setVisible(AnyExactLapMarked(standings));
    table_->resizeColumnsToContents();
    RebuildChart(standings);
}

void StatisticsPage::RebuildChart(const Standings& standings) {
    chart_->removeAllSeries();
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }

    auto* lapAxis = new QValueAxis;
    auto* secondsAxis = new QValueAxis;
    lapAxis->setLabelFormat("%d");
    secondsAxis->setLabelFormat("%.0f");
    // Only the time axis has a title: beside the plot it costs width, which the page has, while a
    // title under the lap numbers would cost height, which it has not.
    secondsAxis->setTitleText("сек");
    secondsAxis->setTitleFont(font());
    for (QValueAxis* axis : {lapAxis, secondsAxis}) axis->setLabelsFont(font());
    chart_->addAxis(lapAxis, Qt::AlignBottom);
    chart_->addAxis(secondsAxis, Qt::AlignLeft);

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
        series->attachAxis(lapAxis);
        series->attachAxis(secondsAxis);
    }

    // Whole laps only: a tick on every lap, or on every few laps in a long race.
    lapAxis->setRange(0.5, lastLap + 0.5);
    lapAxis->setTickType(QValueAxis::TicksDynamic);
    lapAxis->setTickAnchor(1);
    lapAxis->setTickInterval(std::max(1, (lastLap + 9) / 10));
    // Round seconds on at most four lines: the plot is a few text lines high.
    if (!any) {
        low = 0;
        high = 60;
    }
    double step = 1;
    for (const double candidate : {1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600, 1200, 1800, 3600}) {
        step = candidate;
        if (std::ceil(high / step) - std::floor(low / step) <= 3) break;
    }
    while (std::ceil(high / step) - std::floor(low / step) > 3) step *= 2;
    double bottom = std::floor(low / step) * step;
    double top = std::ceil(high / step) * step;
    if (top == bottom) top += step;
    secondsAxis->setRange(bottom, top);
    secondsAxis->setTickCount(static_cast<int>(std::lround((top - bottom) / step)) + 1);
    chart_->legend()->setVisible(!chart_->series().isEmpty());
}

}  // namespace korvane
