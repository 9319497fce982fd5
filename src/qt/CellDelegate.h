#pragma once

#include <QStyledItemDelegate>

#include "qt/PaintedCells.h"

namespace korvane::qt {

// Edits a grid cell in a plain line edit that hands every keystroke to the model at once, so a number
// being typed is already in the grid when a pass arrives, not only after Enter. Paints a cell it has
// painted before from what it kept of it.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    // Painting keeps what it painted: the delegate's painting is const to the view.
    mutable PaintedCells kept_;
};

}  // namespace korvane::qt
