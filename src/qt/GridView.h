#pragma once

#include <QTableView>

namespace korvane::qt {

// A grid of the form as the operator works in it: every key typed into it reaches a cell, and a grid
// that follows new rows keeps its last rows in view as rows are added (the pass log: the newest pass
// and the empty rows below it), unless the operator is editing or has scrolled away from them.
class GridView : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool followsNewRows READ FollowsNewRows WRITE setFollowsNewRows)
  public:
    explicit GridView(QWidget* parent = nullptr);

    bool FollowsNewRows() const { return followsNewRows_; }
    void setFollowsNewRows(bool on) { followsNewRows_ = on; }

    void setModel(QAbstractItemModel* model) override;
    using QTableView::edit;

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    void RowsAdded();
    void ShowLastRows();

    bool followsNewRows_ = false;
    // Whether the view stands at its last rows: so it does until the operator scrolls up, and again once
    // the operator is back there.
    bool atLastRows_ = true;
    // Rows came while the operator was editing: the view catches up once the editor closes.
    bool behind_ = false;
};

}  // namespace korvane::qt
