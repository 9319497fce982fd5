#pragma once

#include <QWidget>

#include "app/ExportJobs.h"
#include "results/Standings.h"

class QChart;
class QPushButton;
class QChartView;
class QLabel;
class QSplitter;
class QTableView;
class QValueAxis;

namespace korvane {

class StandingsModel;
class StatisticsPageForm;

// The "Статистика" page: the standings table above a chart of every charted competitor's lap
// durations by lap number, exact where the sound gave them.
class StatisticsPage : public QWidget {
    Q_OBJECT

  public:
    explicit StatisticsPage(QWidget* parent = nullptr);

    // Shows the form's standings now and after every recompute.
    void Follow(StatisticsPageForm& form);
    void SetStandings(const Standings& standings);

    // The chart draws the leading competitors only; past a few dozen lines it says nothing more.
    static constexpr int kMaxChartedCompetitors = 30;

    QTableView* Table() const { return table_; }

    // The results to hand out, from the form followed (nothing without one), as the form's export jobs:
    // built off the loop, written through a temporary file, told in the form's boxes. True when the
    // export started (not refused while another runs).
    bool SavePdf(const QString& path);
    bool SaveStandingsCsv(const QString& path);
    bool SaveLapTableCsv(const QString& path);
    QPushButton* PrintButton() const { return printButton_; }
    QPushButton* PdfButton() const { return pdfButton_; }
    QPushButton* CsvButton() const { return csvButton_; }
    QChart* Chart() const { return chart_; }
    const StandingsModel* Model() const { return model_; }
    // What the mark of the exact columns means; shown while a cell carries it.
    QLabel* ExactLegend() const { return exactLegend_; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FitToFont();
    void RebuildChart(const Standings& standings);
    // Round seconds on as many lines as the plot's height has room for labels.
    void FitSecondsTicks();
    // The table as high as its rows need, as far as the chart keeps the height its axes need; once the
    // operator has moved the line between them, it stays where it was put.
    void FitSplit();
    // The table's height for the given rows, the header, the scroll bar and the mark's legend.
    int TableHeight(int rows) const;

    StandingsModel* model_;
    QTableView* table_;
    QChart* chart_;
    QChartView* chartView_;
    // Made once: axes removed and made anew left their old labels standing in the chart.
    QValueAxis* lapAxis_;
    QValueAxis* secondsAxis_;
    // The range of the seconds charted.
    double secondsLow_ = 0;
    double secondsHigh_ = 60;
    QSplitter* splitter_;
    bool splitMoved_ = false;
    // The chart's height for the legend, the lap numbers and two spans of seconds.
    int chartWanted_ = 0;
    QLabel* exactLegend_;

    bool Save(const QString& path, ExportJobs::Build build);
    void OnPrint();
    void OnSavePdf();
    void OnSaveCsv(bool standings);
    StatisticsPageForm* form_ = nullptr;
    QPushButton* printButton_;
    QPushButton* pdfButton_;
    QPushButton* csvButton_;
};

}  // namespace korvane
