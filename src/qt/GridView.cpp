#include "qt/GridView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "qt/StringGridModel.h"
#include "qt/Text.h"

namespace korvane::qt {

GridView::GridView(QWidget* parent) : QTableView(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { atLastRows_ = value >= verticalScrollBar()->maximum(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { CatchUpIfLeft(); });
}

void GridView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(model);
    // Connected after the base has made its own connections, so the table has taken in the new
    // rows before RowsAdded scrolls to them.
    if (model) connect(model, &QAbstractItemModel::rowsInserted, this, &GridView::RowsAdded);
}

// AllEditTriggers opens an editor whatever triggers the view is set to, so the check that a
// selected click may edit has to be made here first.
bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Qt opens the editor of a click on the selected cell only once the double-click interval is over,
    // and until then refuses every other way of opening one: the keys typed meanwhile were lost, and the
    // late editor then selected what had been typed for the next key to replace. It opens at once.
    if (trigger == SelectedClicked && (editTriggers() & SelectedClicked))
        return QTableView::edit(index, AllEditTriggers, nullptr);
    return QTableView::edit(index, trigger, event);
}

// The delegate closes an editor with SubmitModelCache for Enter alone.
void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache && state() != EditingState) GoToRowBelow();
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    auto* grid = qobject_cast<StringGridModel*>(model());
    if (action == MoveDown && grid && grid->CanExtend() && current.isValid() &&
        current.row() == grid->rowCount() - 1) {
        grid->Extend();
        const QModelIndex below = grid->index(current.row() + 1, current.column());
        if (below.isValid()) return below;
    }
    return QTableView::moveCursor(action, modifiers);
}

void GridView::GoToRowBelow() {
    const QModelIndex below = moveCursor(MoveDown, Qt::NoModifier);
    if (below.isValid() && below != currentIndex()) setCurrentIndex(below);
}

bool GridView::FocusInGrid() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool GridView::OperatorInGrid() const {
    return underMouse() || FocusInGrid();
}

void GridView::CatchUpIfLeft() {
    if (behind_ && !OperatorInGrid()) ShowLastRows();
}

// The pointer is leaving: whether the view still counts it as inside is not asked.
void GridView::leaveEvent(QEvent* event) {
    QTableView::leaveEvent(event);
    if (behind_ && !FocusInGrid()) ShowLastRows();
}

void GridView::RowsAdded() {
    if (!followsNewRows_) return;
    // The row being typed into or pointed at would move away under the operator's hands.
    if (OperatorInGrid()) {
        behind_ = true;
        return;
    }
    ShowLastRows();
}

void GridView::ShowLastRows() {
    // Cleared even when nothing scrolls: an operator who has moved away from the end is not pulled
    // back later.
    behind_ = false;
    if (atLastRows_) scrollToBottom();
}

// The selection lists cells, not rows: cells in rows 5, 5 and 2 become 2, 5. Sorting must come
// before unique, which drops only neighbouring repeats. With no selection and no current cell the
// result is empty.
std::vector<int> GridView::ChosenRows() const {
    std::vector<int> rows;
    if (selectionModel()) {
        for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.push_back(index.row());
    }
    if (rows.empty() && currentIndex().isValid()) rows.push_back(currentIndex().row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void GridView::keyPressEvent(QKeyEvent* event) {
    auto* grid = qobject_cast<StringGridModel*>(model());
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && grid &&
        grid->CanStrikeRows() && state() != EditingState) {
        grid->StrikeRows(ChosenRows(), true);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        GoToRowBelow();
        return;
    }
    QTableView::keyPressEvent(event);
}

std::unique_ptr<QMenu> GridView::MakeRowMenu() {
    auto* grid = qobject_cast<StringGridModel*>(model());
    if (!grid || (!grid->CanStrikeRows() && !grid->CanAddRows())) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const QPointer<StringGridModel> model(grid);
    if (grid->CanAddRows()) {
        connect(menu->addAction(QStringLiteral("Добавить отсечку…")), &QAction::triggered, this,
                [this, model] {
                    if (!askRow_) {
                        AddRowByDialog(model);
                    } else if (const auto cells = askRow_(); cells && model) {
                        model->AddRow(*cells);
                    }
                });
    }
    if (grid->CanStrikeRows()) {
        const std::vector<int> rows = ChosenRows();
        const bool anyStruck =
            std::any_of(rows.begin(), rows.end(), [&](int r) { return grid->RowStruck(r); });
        const bool anyCounted =
            std::any_of(rows.begin(), rows.end(), [&](int r) { return !grid->RowStruck(r); });
        QAction* strike = menu->addAction(QStringLiteral("Удалить отсечку"));
        strike->setShortcut(QKeySequence(Qt::Key_Delete));
        strike->setEnabled(anyCounted);
        connect(strike, &QAction::triggered, this, [model, rows] {
            if (model) model->StrikeRows(rows, true);
        });
        QAction* back = menu->addAction(QStringLiteral("Вернуть отсечку"));
        back->setEnabled(anyStruck);
        connect(back, &QAction::triggered, this, [model, rows] {
            if (model) model->StrikeRows(rows, false);
        });
    }
    return menu;
}

void GridView::contextMenuEvent(QContextMenuEvent* event) {
    // The row under the pointer is the one meant, unless it is among those already selected.
    const QModelIndex at = indexAt(event->pos());
    // Must happen before MakeRowMenu, which reads the chosen rows as it builds the menu.
    if (at.isValid() && !selectionModel()->isSelected(at)) setCurrentIndex(at);
    if (std::unique_ptr<QMenu> menu = MakeRowMenu()) menu->exec(event->globalPos());
}

void GridView::AddRowByDialog(const QPointer<StringGridModel>& model) {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Добавить отсечку"));
    auto* form = new QFormLayout(&dialog);
    auto* time = new QLineEdit(&dialog);
    time->setPlaceholderText(QStringLiteral("00:12:34:56"));
    auto* number = new QLineEdit(&dialog);
    form->addRow(QStringLiteral("Время отсечки:"), time);
    form->addRow(QStringLiteral("Участник № (можно не указывать):"), number);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Добавить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // The dialog closes only on a row the grid took: a refused one (the grid has said why) stays typed
    // in, for the operator to correct or give up.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, model, time, number] {
        if (!model) {
            dialog.reject();
            return;
        }
        if (model->AddRow({ToCore(number->text().trimmed()), ToCore(time->text().trimmed())})) {
            dialog.accept();
        } else {
            time->setFocus();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    dialog.exec();
}

}  // namespace korvane::qt
