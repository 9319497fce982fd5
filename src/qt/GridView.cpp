#include "qt/GridView.h"

#include <QScrollBar>

namespace korvane::qt {

GridView::GridView(QWidget* parent) : QTableView(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { atLastRows_ = value >= verticalScrollBar()->maximum(); });
}

void GridView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    if (model) connect(model, &QAbstractItemModel::rowsInserted, this, &GridView::RowsAdded);
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Qt opens the editor of a click on the selected cell only once the double-click interval is over,
    // and until then refuses every other way of opening one: the keys typed meanwhile were lost, and the
    // late editor then selected what had been typed for the next key to replace. It opens at once.
    if (trigger == SelectedClicked && (editTriggers() & SelectedClicked))
        return QTableView::edit(index, AllEditTriggers, nullptr);
    return QTableView::edit(index, trigger, event);
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    if (behind_ && state() != EditingState) ShowLastRows();
}

void GridView::RowsAdded() {
    if (!followsNewRows_) return;
    // The editor would move away under the operator's hands.
    if (state() == EditingState) {
        behind_ = true;
        return;
    }
    ShowLastRows();
}

void GridView::ShowLastRows() {
    behind_ = false;
    if (atLastRows_) scrollToBottom();
}

}  // namespace korvane::qt
