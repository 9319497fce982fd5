#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStyleOptionViewItem>
#include <optional>

class QPainter;
class QStyle;

namespace korvane::qt {

// Keeps what a grid's cells painted, per text and look, and puts it back by copying when the same cell
// is painted again: a grid that gains a row is painted whole, and laying out every cell's text anew cost
// more than all the rest of a pass. What is kept is the cell as it went into the window's surface, the
// grid's own background under it and all, so the grid shows what it showed before, pixel for pixel.
// Only what goes straight into the window's surface is kept or put back (not a grab, not a print), and
// only cells of plain text: nothing is kept of a cell with an icon, a check box or a background of its
// own. It is let go when the grid's palette, style or the screen's pixel ratio changes.
class PaintedCells {
  public:
    // Puts back the cell `option` describes (as the delegate is about to paint it); false when nothing of
    // it is kept or it cannot go back as it was, and then it is to be painted and Keep called.
    bool PutBack(QPainter& painter, const QStyleOptionViewItem& option);
    // Keeps the cell just painted, when the whole of it was painted into the window's surface.
    void Keep(QPainter& painter, const QStyleOptionViewItem& option);

  private:
    // All that goes into a cell's painting apart from the grid's palette and style.
    struct Look {
        QString text;
        QSize size;
        int state = 0;
        int features = 0;
        int alignment = 0;
        int elide = 0;
        int position = 0;
        int direction = 0;
        QRgb textColor = 0;
        QFont font;
        bool operator==(const Look&) const = default;
    };
    friend size_t qHash(const Look& look, size_t seed);
    static std::optional<Look> LookOf(const QStyleOptionViewItem& option);

    // Where a cell lies in the window's surface and what of it the paint under way covers there.
    struct Spot {
        QImage* surface = nullptr;
        QRect at;       // in the surface, in its pixels
        QRegion drawn;  // the paint's part of `at`, in the surface's pixels
    };
    static std::optional<Spot> SpotOf(QPainter& painter, const QStyleOptionViewItem& option);
    // Whether what is kept was painted as the grid now stands; if not, it is let go.
    bool Current(const QStyleOptionViewItem& option, qreal ratio);

    // A full grid shows a hundred cells or so; more are cells that scrolled away.
    static constexpr qsizetype kMost = 512;

    QHash<Look, QImage> images_;
    QPalette palette_;
    QPalette background_;
    const QStyle* style_ = nullptr;
    qreal ratio_ = 1;
};

}  // namespace korvane::qt
