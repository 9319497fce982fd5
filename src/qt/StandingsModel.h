#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include "results/Columns.h"
#include "results/Standings.h"

namespace korvane {

// The colour of a competitor in the statistics page, fixed by its lap table row so that it keeps its
// colour when places change.
QColor CompetitorColour(int lapTableRow);

// The standings as a read-only table: one row per competitor in order of position, the columns of
// the statistics table. The race's best lap is bold on a coloured background.
class StandingsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetStandings(const Standings& standings);
    const Standings& Current() const { return standings_; }
    // Competitors in the chart get their colour swatch beside the number.
    void SetChartedCount(int count) { charted_ = count; }

    // With names, the name column follows the number and the columns after it move one on.
    void SetNamed(bool named);
    bool Named() const { return named_; }
    int BestLapColumn() const { return ColumnIndex(columns_, "best"); }
    // The exact columns follow the others.
    int ExactColumn() const;
    int BestExactLapColumn() const { return ColumnIndex(columns_, "bestExact"); }
    static QColor BestLapBackground() { return QColor(255, 214, 102); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    bool IsBestLap(const QModelIndex& index) const;
    std::string CellText(const Standings::Competitor& competitor, int column) const;

    Standings standings_;
    int charted_ = 0;
    bool named_ = false;
    ColumnChoice columns_ = StandingsColumns(false, true);
};

}  // namespace korvane
