#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/StringGrid.h"

namespace korvane::qt {

// The view's model of a core grid. Grid row 0 is the fixed header row: it is shown as the horizontal
// header and is no item of the model, so model row r is grid row r + 1. Every item is editable; an edit
// goes to the grid through the runner (the loop's dispatch).
class StringGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Runner = std::function<void(const std::function<void()>&)>;

    StringGridModel(ui::StringGrid& grid, Runner run, QObject* parent = nullptr);
    ~StringGridModel() override;

    static int GridRow(int modelRow) { return modelRow + 1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The corrections of whole rows the grid takes (none without its handlers), through the runner.
    bool CanStrikeRows() const { return static_cast<bool>(grid_.OnStrikeRows); }
    bool CanAddRows() const { return static_cast<bool>(grid_.OnAddRow); }
    bool RowStruck(int modelRow) const { return grid_.RowStruck(GridRow(modelRow)); }
    void StrikeRows(const std::vector<int>& modelRows, bool struck);
    // True when the grid took the row.
    bool AddRow(const std::vector<std::string>& cells);
    // Whether the grid grows by an empty row below its last one, and the growing, through the runner.
    bool CanExtend() const { return static_cast<bool>(grid_.OnExtend); }
    void Extend();

  private:
    // The font of a header text that would not fit its column as the view draws it; none otherwise.
    QVariant HeaderFont(int section) const;
    void OnCellChanged(int col, int row);
    void OnShapeChanged();
    void OnRowLookChanged(int row);

    ui::StringGrid& grid_;
    Runner run_;
    // The counts as the views last heard of them; the grid has already changed when it notifies.
    int rows_;
    int cols_;
    // The grid's signals outlive this model; they check this before calling in.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvane::qt
