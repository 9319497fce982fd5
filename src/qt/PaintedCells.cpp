/*
 * Caches finished cell images taken from the window's surface, so that a repeated cell costs a
 * lookup and a row copy instead of a text layout. PutBack and Keep both reduce the cell to a Look,
 * the cache key, and a Spot, its pixels in the surface; when either cannot be had, the cell is
 * left to ordinary painting. Both then pass through Current, which empties the cache once the
 * view's palettes, style or scale have changed. For a cell PutBack refuses, Keep has to follow the
 * painting with the same painter and option, since it reads the result off the surface.
 */
#include "qt/PaintedCells.h"

#include <QAbstractScrollArea>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QTransform>
#include <QWidget>
#include <cmath>

#include "qt/WindowSurface.h"

namespace korvane::qt {

// Alignment, elide mode, position, direction and font are left out of the hash: looks differing
// only there share a hash value, and operator== still tells them apart.
size_t qHash(const PaintedCells::Look& look, size_t seed) {
    return qHashMulti(seed, look.text, look.size.width(), look.size.height(), look.state, look.features,
                      look.textColor);
}

std::optional<PaintedCells::Look> PaintedCells::LookOf(const QStyleOptionViewItem& option) {
    using F = QStyleOptionViewItem::ViewItemFeature;
    if ((option.features & (F::HasDecoration | F::HasCheckIndicator)) || !option.icon.isNull() ||
        option.backgroundBrush.style() != Qt::NoBrush)
        return std::nullopt;
    // The model gives a cell its colour and font; the rest of its palette is the grid's.
    const QBrush& text = option.palette.brush(QPalette::Text);
    // A gradient or texture has no single colour to stand for it in the key.
    if (text.style() != Qt::SolidPattern) return std::nullopt;
    return Look{option.text,
                option.rect.size(),
                static_cast<int>(option.state),
                static_cast<int>(option.features),
                static_cast<int>(option.displayAlignment),
                static_cast<int>(option.textElideMode),
                static_cast<int>(option.viewItemPosition),
                static_cast<int>(option.direction),
                text.color().rgba(),
                option.font};
}

std::optional<PaintedCells::Spot> PaintedCells::SpotOf(QPainter& painter,
                                                       const QStyleOptionViewItem& option) {
    if (!option.widget) return std::nullopt;
    QImage* surface = SurfaceUnder(painter, *option.widget);
    if (!surface) return std::nullopt;
    if (painter.hasClipping() || painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    // Whole pixels only: a fractional ratio or a shift by part of a pixel blends a cell with its neighbours.
    const QTransform to = painter.deviceTransform();
    const qreal scale = to.m11();
    // Only a shift and one equal whole scale pass. At scale 2 with a shift of (10, 0), a 100 by 18
    // cell at (5, 20) lands at (20, 40) as 200 by 36; scale 1.5 is refused.
    if (to.type() > QTransform::TxScale || to.m22() != scale || scale < 1 || scale != std::floor(scale) ||
        to.dx() != std::floor(to.dx()) || to.dy() != std::floor(to.dy()))
        return std::nullopt;
    const QRect at = to.mapRect(option.rect);
    // A widget is painted inside a region Qt sets on its surface; outside it the surface is not this paint's.
    const QRegion region = painter.paintEngine()->systemClip();
    if (region.isEmpty() || !surface->rect().contains(at)) return std::nullopt;
    return Spot{surface, at, region & at};
}

// The option's widget must not be null; callers make sure by calling SpotOf first. In a scroll
// area the viewport's palette is compared too, as it can differ from the view's own.
bool PaintedCells::Current(const QStyleOptionViewItem& option, qreal ratio) {
    const QWidget& view = *option.widget;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(&view);
    const QPalette& background = area ? area->viewport()->palette() : view.palette();
    if (view.palette() == palette_ && background == background_ && view.style() == style_ && ratio == ratio_)
        return true;
    images_.clear();
    palette_ = view.palette();
    background_ = background;
    style_ = view.style();
    ratio_ = ratio;
    return false;
}

bool PaintedCells::PutBack(QPainter& painter, const QStyleOptionViewItem& option) {
    const std::optional<Look> look = LookOf(option);
    const std::optional<Spot> spot = look ? SpotOf(painter, option) : std::nullopt;
    if (!spot || !Current(option, painter.deviceTransform().m11())) return false;
    const auto found = images_.constFind(*look);
    if (found == images_.cend() || found->size() != spot->at.size()) return false;
    // The region moves from surface to image coordinates: for a cell at (40, 60), a part starting
    // at (40, 70) becomes one starting at (0, 10).
    return CopyRows(*spot->surface, spot->at.topLeft(), *found, spot->drawn.translated(-spot->at.topLeft()));
}

void PaintedCells::Keep(QPainter& painter, const QStyleOptionViewItem& option) {
    const std::optional<Look> look = LookOf(option);
    const std::optional<Spot> spot = look ? SpotOf(painter, option) : std::nullopt;
    // Only a cell painted whole: elsewhere the surface holds what an earlier paint left.
    if (!spot || !(QRegion(spot->at) - spot->drawn).isEmpty()) return;
    // Called for its effect: stale images must go before a new one joins them, or they would pass
    // for current ones.
    Current(option, painter.deviceTransform().m11());
    if (images_.size() >= kMost) images_.clear();
    images_.insert(*look, spot->surface->copy(spot->at));
}

}  // namespace korvane::qt
