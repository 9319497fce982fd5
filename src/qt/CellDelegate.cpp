#include "qt/CellDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

namespace korvane::qt {

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                    const QModelIndex& /*index*/) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    connect(editor, &QLineEdit::textEdited, this,
            [this, editor] { emit const_cast<CellDelegate*>(this)->commitData(editor); });
    return editor;
}

namespace {

bool FunctionKey(const QKeyEvent& key) {
    return key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35;
}

bool EnterKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

// The view filters its editors' events through their delegate. While a cell is edited the keys that
// type and edit are the cell's; a function key stays the window's, so the manual pass (F9) is stamped
// while a number is being typed.
bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        if (FunctionKey(*static_cast<QKeyEvent*>(event))) return false;
        event->accept();
        return true;
    }
    // Enter ends the edit before the next key is read: the styled delegate closes the editor only from
    // the queue, and a number typed ahead at full speed went into the old editor.
    if (event->type() == QEvent::KeyPress && EnterKey(*static_cast<QKeyEvent*>(event))) {
        if (auto* editor = qobject_cast<QWidget*>(object)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return QStyledItemDelegate::setEditorData(editor, index);
    // Our own commit comes back as a change of the cell; rewriting the same text would move the cursor.
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text) line->setText(text);
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // As the styled delegate paints, with what it kept put back in place of the style's drawing.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (kept_.PutBack(*painter, cell)) return;
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    kept_.Keep(*painter, cell);
}

}  // namespace korvane::qt
