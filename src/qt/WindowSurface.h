#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

class QPainter;
class QWidget;

namespace korvane::qt {

// The image a widget's window is painted into for the screen (its backing store's), or none when the
// platform paints into something else.
QImage* WindowSurface(const QWidget& widget);

// That surface when `painter`, begun on `widget`, paints straight into it; none when it paints into a grab,
// a print or anything else.
QImage* SurfaceUnder(const QPainter& painter, const QWidget& widget);

// Copies the parts of `image` (a region in the image's own pixels) into `surface`, the image's top left
// at `corner`, row by row: what was painted once and kept goes back without a painter, which costs more
// to begin than the copy. Copies nothing and returns false when the two differ in kind of pixel or the
// image does not lie wholly inside the surface.
bool CopyRows(QImage& surface, QPoint corner, const QImage& image, const QRegion& parts);

}  // namespace korvane::qt
