/*
 * Finds the image a window is painted into and copies ready pixels straight into it. SurfaceUnder
 * builds on WindowSurface to tell whether a painter really draws there. CopyRows then writes
 * without going through a painter, so no clip or transform applies: position and region come from
 * its arguments alone.
 */
#include "qt/WindowSurface.h"

#include <QBackingStore>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <cstring>

namespace korvane::qt {

QImage* WindowSurface(const QWidget& widget) {
    QBackingStore* store = widget.window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    return static_cast<QImage*>(device);
}

QImage* SurfaceUnder(const QPainter& painter, const QWidget& widget) {
    const QPaintEngine* engine = painter.isActive() ? painter.paintEngine() : nullptr;
    QImage* surface = WindowSurface(widget);
    return engine && surface && engine->paintDevice() == surface ? surface : nullptr;
}

bool CopyRows(QImage& surface, QPoint corner, const QImage& image, const QRegion& parts) {
    if (surface.format() != image.format() || image.depth() % 8 != 0 ||
        !surface.rect().contains(QRect(corner, image.size())))
        return false;
    const int bytes = image.depth() / 8;
    // Taken once: each row's own look-up would check again whether the image is shared.
    uchar* to = surface.bits();
    const uchar* from = image.constBits();
    const qsizetype toLine = surface.bytesPerLine();
    const qsizetype fromLine = image.bytesPerLine();
    for (const QRect& rect : parts) {
        const QRect part = rect & image.rect();
        const auto width = static_cast<std::size_t>(part.width() * bytes);
        for (int y = part.top(); y <= part.bottom(); ++y) {
            // At 4 bytes a pixel, with corner (10, 20), part.left() 5 and y 3, this copies from
            // byte 20 of the image's row 3 to byte 60 of the surface's row 23.
            std::memcpy(to + (corner.y() + y) * toLine + (corner.x() + part.left()) * bytes,
                        from + y * fromLine + part.left() * bytes, width);
        }
    }
    return true;
}

}  // namespace korvane::qt
