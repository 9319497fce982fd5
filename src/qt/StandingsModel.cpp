#include "qt/StandingsModel.h"

#include <QFont>

namespace korvane {

QColor CompetitorColour(int lapTableRow) {
    // Steps of the golden angle keep neighbouring rows far apart on the colour wheel.
    const int hue = static_cast<int>((lapTableRow - 1) * 137.508) % 360;
    return QColor::fromHsv(hue < 0 ? hue + 360 : hue, 210, 200);
}

void StandingsModel::SetStandings(const Standings& standings) {
    beginResetModel();
    standings_ = standings;
    endResetModel();
}

void StandingsModel::SetNamed(bool named) {
    if (named == named_) return;
    beginResetModel();
    named_ = named;
    endResetModel();
}

std::vector<std::string> StandingsModel::Header() const {
    return named_ ? WithNameColumn(StandingsHeader(), kNameHeader) : StandingsHeader();
}

std::vector<std::string> StandingsModel::Cells(const Standings::Competitor& c) const {
    return named_ ? WithNameColumn(StandingsCells(c), c.name) : StandingsCells(c);
}

int StandingsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(standings_.competitors.size());
}

int StandingsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Header().size());
}

bool StandingsModel::IsBestLap(const QModelIndex& index) const {
    return standings_.best && index.column() == BestLapColumn() &&
           static_cast<std::size_t>(index.row()) == standings_.best->competitor;
}

QVariant StandingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Standings::Competitor& c = standings_.competitors[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(Cells(c)[static_cast<std::size_t>(index.column())]);
        case Qt::TextAlignmentRole:
            return index.column() == 1 || (named_ && index.column() == static_cast<int>(kNameColumn))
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
        case Qt::ForegroundRole:
            return IsBestLap(index) ? QVariant(QColor(Qt::black)) : QVariant();
        case Qt::DecorationRole:
            if (index.column() == 1 && index.row() < charted_ && !c.laps.empty())
                return CompetitorColour(c.row);
            return {};
        case Qt::ToolTipRole:
            if (IsBestLap(index))
                return QStringLiteral("Лучший круг заезда: круг %1").arg(standings_.best->lap);
            return {};
        default:
            return {};
    }
}

QVariant StandingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    // Two short lines instead of one long one: the page is narrow, and the times below are shorter
    // than their column names.
    return QString::fromStdString(Header()[static_cast<std::size_t>(section)]).replace(' ', '\n');
}

Qt::ItemFlags StandingsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace korvane
