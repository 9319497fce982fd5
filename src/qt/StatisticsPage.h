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

namespace korvane {

class StandingsModel;
class MainForm;

// The "Статистика" page: the standings table above a chart of every charted competitor's lap
// durations by lap number, exact where the sound gave them.
class StatisticsPage : public QWidget {
    Q_OBJECT

  public:
    explicit StatisticsPage(QWidget* parent = nullptr);

    // Shows the form's standings now and after every recompute.
    void Follow(MainForm& form);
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

  private:
    void FitToFont();
    void RebuildChart(const Standings& standings);

    StandingsModel* model_;
    QTableView* table_;
    QChart* chart_;
    QChartView* chartView_;
    QSplitter* splitter_;
    QLabel* exactLegend_;

    bool Save(const QString& path, ExportJobs::Build build);
    void OnPrint();
    void OnSavePdf();
    void OnSaveCsv(bool standings);
    MainForm* form_ = nullptr;
    QPushButton* printButton_;
    QPushButton* pdfButton_;
    QPushButton* csvButton_;
};

}  // namespace korvane
