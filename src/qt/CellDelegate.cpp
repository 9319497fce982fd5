#include "qt/CellDelegate.h"

#include <QApplication>
#include <QEvent>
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

// The view filters its editors' events through their delegate. While a cell is edited its keys are the
// cell's: the window's shortcuts (the manual pass) wait.
bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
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
