#include "qt/StatisticsPage.h"

#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLineSeries>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "app/TForm1.h"
#include "qt/StandingsModel.h"

namespace korvane {

StatisticsPage::StatisticsPage(QWidget* parent)
    : QWidget(parent),
      model_(new StandingsModel(this)),
      table_(new QTableView),
      chart_(new QChart),
      chartView_(new QChartView(chart_)),
      splitter_(new QSplitter(Qt::Vertical)) {
    table_->setObjectName("StatisticsTable");
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    const int line = fontMetrics().height() + 4;
    table_->verticalHeader()->setDefaultSectionSize(line);
    table_->horizontalHeader()->setMinimumSectionSize(20);
    table_->horizontalHeader()->setHighlightSections(false);

    chart_->setObjectName("StatisticsChart");
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->legend()->setFont(font());
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(60);

    splitter_->addWidget(table_);
    splitter_->addWidget(chartView_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    SetStandings(Standings{});
}

void StatisticsPage::Follow(TForm1& form) {
    QPointer<StatisticsPage> self(this);
    form.StandingsChanged.Connect([self, &form] {
        if (self) self->SetStandings(form.CurrentStandings());
    });
    SetStandings(form.CurrentStandings());
}

void StatisticsPage::SetStandings(const Standings& standings) {
    model_->SetChartedCount(
        std::min<int>(kMaxChartedCompetitors, static_cast<int>(standings.competitors.size())));
    model_->SetStandings(standings);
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
    lapAxis->setTitleText("Круг");
    secondsAxis->setTitleText("Секунды");
    for (QValueAxis* axis : {lapAxis, secondsAxis}) {
        axis->setLabelsFont(font());
        axis->setTitleFont(font());
    }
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
            if (!lap.duration) continue;
            const double seconds = *lap.duration / 100.0;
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
    lapAxis->setRange(1, std::max(lastLap, 2));
    lapAxis->setTickType(QValueAxis::TicksDynamic);
    lapAxis->setTickAnchor(1);
    lapAxis->setTickInterval(std::max(1, (lastLap + 9) / 10));
    if (!any) {
        secondsAxis->setRange(0, 60);
    } else {
        // A little air above and below, so the extreme points are not drawn on the frame.
        const double pad = std::max(1.0, (high - low) * 0.1);
        secondsAxis->setRange(std::max(0.0, std::floor(low - pad)), std::ceil(high + pad));
    }
    secondsAxis->setTickCount(4);
    chart_->legend()->setVisible(!chart_->series().isEmpty());
}

}  // namespace korvane
