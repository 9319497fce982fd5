#pragma once

#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace korvane::qt {

class StringGridModel;

// A grid of the form as the operator works in it: every key typed into it reaches a cell, and a grid
// that follows new rows keeps its last rows in view as rows are added (the pass log: the newest pass
// and the empty rows below it), unless the operator is editing or has scrolled away from them. A grid
// whose core takes corrections of whole rows (the pass log) offers them in its context menu, and Delete
// strikes the selected rows.
class GridView : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool followsNewRows READ FollowsNewRows WRITE setFollowsNewRows)
  public:
    explicit GridView(QWidget* parent = nullptr);

    bool FollowsNewRows() const { return followsNewRows_; }
    void setFollowsNewRows(bool on) { followsNewRows_ = on; }

    void setModel(QAbstractItemModel* model) override;
    using QTableView::edit;

    // The context menu of the grid's rows, or none when its core takes no corrections of them.
    std::unique_ptr<QMenu> MakeRowMenu();
    // Asks the operator for the cells of a row to add (a time and an optional number), once; none when
    // the operator gives up. Tests answer instead of the dialog.
    using RowAsker = std::function<std::optional<std::vector<std::string>>()>;
    void SetRowAsker(RowAsker ask) { askRow_ = std::move(ask); }

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void RowsAdded();
    void ShowLastRows();
    // The model rows selected, or the current one, first to last.
    std::vector<int> ChosenRows() const;
    // The dialog that asks for a row and adds it, open until the grid takes one or the operator gives up.
    void AddRowByDialog(const QPointer<StringGridModel>& model);

    RowAsker askRow_;

    bool followsNewRows_ = false;
    // Whether the view stands at its last rows: so it does until the operator scrolls up, and again once
    // the operator is back there.
    bool atLastRows_ = true;
    // Rows came while the operator was editing: the view catches up once the editor closes.
    bool behind_ = false;
};

}  // namespace korvane::qt
