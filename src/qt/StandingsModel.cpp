/*
 * Serves one copy of the standings to a table view, with columns_ deciding what each column holds:
 * its cell text, alignment, group and title come from the column's entry. Replacing the standings
 * or the column set resets the model, since rows or columns may change in number. The charted
 * count raises no signal, so it has to be set before SetStandings, whose reset makes the view read
 * it.
 */
#include "qt/StandingsModel.h"

#include <QFont>
#include <QStringList>

#include <algorithm>

namespace korvane {

QColor CompetitorColour(int lapTableRow) {
    // Steps of the golden angle keep neighbouring rows far apart on the colour wheel.
    const int hue = static_cast<int>((lapTableRow - 1) * 137.508) % 360;
    // Rows 1, 2, 3 and 4 get hues 0, 137, 275 and 52 (412 less a full turn). The remainder keeps
    // the sign, so row 0 would give -137, brought back to 223.
    return QColor::fromHsv(hue < 0 ? hue + 360 : hue, 210, 200);
}

void StandingsModel::SetStandings(const Standings& standings) {
    beginResetModel();
    standings_ = standings;
    endResetModel();
}

void StandingsModel::SetNamed(bool named) {
    // A needless reset would cost the view its selection.
    if (named == named_) return;
    beginResetModel();
    named_ = named;
    columns_ = StandingsColumns(named, true);
    endResetModel();
}

// Gives the column count when no column belongs to the exact group.
int StandingsModel::ExactColumn() const {
    const auto exact = std::find_if(columns_.begin(), columns_.end(), [](const StandingsColumn* column) {
        return column->group == ColumnGroup::kExact;
    });
    return static_cast<int>(exact - columns_.begin());
}

int StandingsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(standings_.competitors.size());
}

int StandingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The ordinary and the exact best lap are separate records and may belong to different
// competitors. True implies that the record for this column is set, which the tooltip relies on.
bool StandingsModel::IsBestLap(const QModelIndex& index) const {
    const std::size_t row = static_cast<std::size_t>(index.row());
    if (index.column() == BestExactLapColumn())
        return standings_.bestExact && row == standings_.bestExact->competitor;
    return standings_.best && index.column() == BestLapColumn() && row == standings_.best->competitor;
}

// The column must be in range; data checks it before calling.
std::string StandingsModel::CellText(const Standings::Competitor& c, int column) const {
    return columns_[static_cast<std::size_t>(column)]->cell(c);
}

QVariant StandingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Standings::Competitor& c = standings_.competitors[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(CellText(c, index.column()));
        case Qt::TextAlignmentRole:
            return columns_[static_cast<std::size_t>(index.column())]->leftAligned
                       ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                       : QVariant(Qt::AlignCenter);
        case Qt::FontRole:
            if (IsBestLap(index)) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::BackgroundRole:
            return IsBestLap(index) ? QVariant(BestLapBackground()) : QVariant();
        // The background is a fixed light colour, so the text is fixed too: a dark theme's light
        // text would fade on it.
        case Qt::ForegroundRole:
            return IsBestLap(index) ? QVariant(QColor(Qt::black)) : QVariant();
        case Qt::DecorationRole:
            // The same competitors get a line in the chart: the first charted_ rows, less those
            // without laps. The colour goes by c.row, not by position.
            if (index.column() == ColumnIndex(columns_, "number") && index.row() < charted_ &&
                !c.laps.empty())
                return CompetitorColour(c.row);
            return {};
        case Qt::ToolTipRole: {
            QStringList tips;
            if (IsBestLap(index)) {
                const int lap =
                    index.column() == BestLapColumn() ? standings_.best->lap : standings_.bestExact->lap;
                tips << QStringLiteral("Лучший круг заезда: круг %1").arg(lap);
            }
            // The mark is found in the finished cell text. A best exact lap that carries it gets
            // both tips, one per line.
            if (columns_[static_cast<std::size_t>(index.column())]->group == ColumnGroup::kExact &&
                CellText(c, index.column()).ends_with(kExactLapMark))
                tips << QString::fromStdString(ExactLapLegend());
            return tips.isEmpty() ? QVariant() : QVariant(tips.join('\n'));
        }
        default:
            return {};
    }
}

QVariant StandingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    // Two short lines instead of one long one: the page is narrow, and the times below are shorter
    // than their column names.
    const StandingsColumn& column = *columns_[static_cast<std::size_t>(section)];
    const QString name = QString::fromUtf8(column.title);
    // Every space becomes a line break here, while an exact column's title breaks at its first
    // space only.
    if (column.group != ColumnGroup::kExact) return QString(name).replace(' ', '\n');
    // "Лучший" over "круг, точно": two lines like the others.
    return QString(name).replace(name.indexOf(' '), 1, '\n');
}

Qt::ItemFlags StandingsModel::flags(const QModelIndex& index) const {
    // Without the editable flag, the view opens no editor.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace korvane
