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

// A grid of the form as the operator works in it, as in a spreadsheet: every key typed into it reaches
// a cell, Enter ends the edit and goes to the row below, and going down from the last row adds one where
// the core grows (the pass log: numbers are typed ahead as far as the operator likes). A grid that
// follows new rows keeps its last rows in view as rows are added (the pass log: the newest pass and the
// empty rows below it) while the operator is not in it: while it has the focus or the pointer, nothing
// moves under the operator's hands, and it catches up once the operator has left it, unless he had
// scrolled away from the last rows. A grid whose core takes corrections of whole rows (the pass log)
// offers them in its context menu, and Delete strikes the selected rows.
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
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void RowsAdded();
    void ShowLastRows();
    // The current cell goes one row down, in the same column.
    void GoToRowBelow();
    // The operator works in the grid: it or its editor has the focus, or the pointer is over it.
    bool OperatorInGrid() const;
    bool FocusInGrid() const;
    // Rows came while the operator was in the grid: the view catches up once he is not.
    void CatchUpIfLeft();
    // The model rows selected, or the current one, first to last.
    std::vector<int> ChosenRows() const;
    // The dialog that asks for a row and adds it, open until the grid takes one or the operator gives up.
    void AddRowByDialog(const QPointer<StringGridModel>& model);

    RowAsker askRow_;

    bool followsNewRows_ = false;
    // Whether the view stands at its last rows: so it does until the operator scrolls up, and again once
    // the operator is back there.
    bool atLastRows_ = true;
    // Rows came while the operator was in the grid.
    bool behind_ = false;
};

}  // namespace korvane::qt
