/*
 * Adapts a ui::StringGrid to Qt's table views without copying its cells: texts and looks are read
 * from the grid whenever a view asks. Edits and row corrections go out through the runner, and
 * changes come back as the grid's signals, which become the model's own notifications. Only the
 * row and column counts are kept here, because Qt must hear of a new shape between a begin and an
 * end call, while the grid has changed already.
 */
#include "qt/StringGridModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cmath>

#include "qt/Text.h"

namespace korvane::qt {

namespace {

// The header row is not counted; a grid without any rows gives 0, not -1.
int DataRows(const ui::StringGrid& grid) {
    return std::max(grid.RowCount() - 1, 0);
}

}  // namespace

StringGridModel::StringGridModel(ui::StringGrid& grid, Runner run, QObject* parent)
    : QAbstractTableModel(parent),
      grid_(grid),
      run_(std::move(run)),
      rows_(DataRows(grid)),
      cols_(grid.ColCount()) {
    // The lambdas hold a weak pointer: a shared one would keep the flag alive itself, and lock()
    // would still succeed after the model is gone.
    std::weak_ptr<bool> alive = alive_;
    grid_.CellChanged.Connect([this, alive](int col, int row) {
        if (alive.lock()) OnCellChanged(col, row);
    });
    grid_.ShapeChanged.Connect([this, alive] {
        if (alive.lock()) OnShapeChanged();
    });
    grid_.RowLookChanged.Connect([this, alive](int row) {
        if (alive.lock()) OnRowLookChanged(row);
    });
}

StringGridModel::~StringGridModel() = default;

int StringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = GridRow(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return ToQt(grid_.Cell(index.column(), row));
        case Qt::FontRole: {
            // A struck row keeps its text, drawn struck through.
            if (!grid_.RowStruck(row)) return {};
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        // Struck wins over noted: a struck row with a note is gray, yet its tooltip still shows
        // the note.
        case Qt::ForegroundRole:
            if (grid_.RowStruck(row)) return QBrush(Qt::gray);
            if (!grid_.RowNote(row).empty()) return QBrush(QColor(0, 0, 192));
            return {};
        case Qt::ToolTipRole:
            if (grid_.RowNote(row).empty()) return {};
            return ToQt(grid_.RowNote(row));
        default:
            return {};
    }
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return ToQt(grid_.Cell(section, 0));
    if (role == Qt::FontRole) return HeaderFont(section);
    return {};
}

QVariant StringGridModel::HeaderFont(int section) const {
    // The columns keep their designed widths, fitted to the cells' texts; a header text wider than its
    // column ("Участник №" over a column of times) is drawn smaller so that it shows whole.
    const auto* view = qobject_cast<const QTableView*>(QObject::parent());
    // Widths can be measured only when the model's parent is the table view; otherwise the header
    // keeps its own font.
    if (!view) return {};
    const QHeaderView* header = view->horizontalHeader();
    const QString text = ToQt(grid_.Cell(section, 0));
    if (text.isEmpty()) return {};
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // A section 60 pixels wide with a margin of 4 leaves 60 - 8 - 1 = 51 for the text.
    const int room = header->sectionSize(section) - 2 * margin - 1;
    QFont font = header->font();
    if (QFontMetrics(font).horizontalAdvance(text) <= room) return {};
    // A font set in points reports a pixel size of -1, so it is converted: 9 points at 96 dpi make
    // 12 pixels.
    const int designed =
        font.pixelSize() > 0
            ? font.pixelSize()
            : static_cast<int>(std::lround(font.pointSizeF() * header->logicalDpiY() / 72.0));
    // From 12 pixels the sizes 11 down to 6 are tried; if none fits, the text stays at 6 and is
    // cut.
    for (int pixels = designed - 1; pixels > 5; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
    }
    return font;
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid_.Editable(index.column(), GridRow(index.row()))) flags |= Qt::ItemIsEditable;
    return flags;
}

bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const int col = index.column();
    const int row = GridRow(index.row());
    const std::string text = ToCore(value.toString());
    // The lambda refers to locals, so the runner has to call it before returning. No dataChanged
    // is sent here; the view hears of the edit when the grid reports the cell.
    run_([&] { grid_.UserEdit(col, row, text); });
    return true;
}

void StringGridModel::OnCellChanged(int col, int row) {
    // Cells beyond the counts the views know are dropped; they are read from the grid once their
    // column or row is inserted.
    if (col >= cols_) return;
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else if (row - 1 < rows_) {
        const QModelIndex cell = index(row - 1, col);
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    }
}

void StringGridModel::StrikeRows(const std::vector<int>& modelRows, bool struck) {
    if (!grid_.OnStrikeRows) return;
    std::vector<int> rows;
    // Model rows 0 and 2 reach the handler as grid rows 1 and 3, in one call.
    for (const int r : modelRows) rows.push_back(GridRow(r));
    run_([&] { grid_.OnStrikeRows(rows, struck); });
}

bool StringGridModel::AddRow(const std::vector<std::string>& cells) {
    bool taken = false;
    if (grid_.OnAddRow) run_([&] { taken = grid_.OnAddRow(cells); });
    return taken;
}

void StringGridModel::Extend() {
    if (grid_.OnExtend) run_([&] { grid_.OnExtend(); });
}

void StringGridModel::OnRowLookChanged(int row) {
    // The header row is no item, and without columns there is no cell to span.
    if (row < 1 || row - 1 >= rows_ || cols_ == 0) return;
    emit dataChanged(index(row - 1, 0), index(row - 1, cols_ - 1),
                     {Qt::FontRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

// Growth and shrinkage are both told at the end: from 3 rows to 5, rows 3 to 4 are inserted; back
// to 3, the same two are removed. Each count changes between its begin and end call, as Qt
// requires.
void StringGridModel::OnShapeChanged() {
    const int cols = grid_.ColCount();
    if (cols > cols_) {
        beginInsertColumns(QModelIndex(), cols_, cols - 1);
        cols_ = cols;
        endInsertColumns();
    } else if (cols < cols_) {
        beginRemoveColumns(QModelIndex(), cols, cols_ - 1);
        cols_ = cols;
        endRemoveColumns();
    }
    const int rows = DataRows(grid_);
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
}

}  // namespace korvane::qt
