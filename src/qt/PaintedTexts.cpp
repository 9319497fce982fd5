#include "qt/PaintedTexts.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include "qt/WindowSurface.h"

namespace korvane::qt {

PaintedTexts::PaintedTexts(QLabel& label) : QObject(&label), label_(label) {
    label_.installEventFilter(this);
    label_.setAttribute(Qt::WA_OpaquePaintEvent, FillsItself());
}

PaintedTexts::~PaintedTexts() {
    // Let go while the label stays (a label being destroyed has already dropped this from its children).
    if (label_.children().contains(this)) label_.setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool PaintedTexts::Keeps() const {
    // Only a label that shows its plain text and nothing else paints the same for the same text.
    return label_.autoFillBackground() && label_.textFormat() == Qt::PlainText &&
           label_.frameShape() == QFrame::NoFrame;
}

bool PaintedTexts::FillsItself() const {
    const QBrush& brush = label_.palette().brush(label_.backgroundRole());
    return Keeps() && brush.style() == Qt::SolidPattern && brush.isOpaque();
}

bool PaintedTexts::Current() {
    const qreal ratio = label_.devicePixelRatioF();
    if (label_.font() == font_ && label_.palette() == palette_ && label_.isEnabled() == enabled_ &&
        ratio == ratio_ && images_.size() < kMost)
        return true;
    images_.clear();
    font_ = label_.font();
    palette_ = label_.palette();
    enabled_ = label_.isEnabled();
    ratio_ = ratio;
    return false;
}

QRegion PaintedTexts::Shown() const {
    const QRegion mask = label_.mask();
    return mask.isEmpty() ? QRegion(label_.rect()) : mask & label_.rect();
}

bool PaintedTexts::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &label_ || event->type() != QEvent::Paint) return false;
    // A kept text covers the whole label: Qt's own fill of the background under it would be painted over
    // at once, so the label fills it itself, and only under a text it paints anew.
    const bool fills = FillsItself();
    if (label_.testAttribute(Qt::WA_OpaquePaintEvent) != fills) {
        label_.setAttribute(Qt::WA_OpaquePaintEvent, fills);
        // Begun without the background the label now needs from Qt: done again as it stands now.
        if (!fills) {
            label_.update();
            return true;
        }
    }
    if (!Keeps()) return false;
    const bool current = Current();
    const QString text = label_.text();
    const QSize pixels = label_.size() * ratio_;
    const auto found = current ? images_.constFind(text) : images_.cend();
    // A text is as large as it always was, unless the label was placed anew.
    const QRegion region = static_cast<QPaintEvent*>(event)->region();
    if (found != images_.cend() && found->image.size() == pixels) {
        if (CopyBack(*found, region)) return true;
        QPainter painter(&label_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(), found->image);
        return true;
    }
    // The label paints a new text as ever; a whole painting into the window's surface is taken from there
    // (not one into a grab of the window).
    const QImage* surface = nullptr;
    QPoint corner;
    {
        const QPainter probe(&label_);
        surface = SurfaceUnder(probe, label_);
        if (surface) corner = probe.deviceTransform().map(QPointF(0, 0)).toPoint();
    }
    if (fills) {
        // As Qt fills a widget's background with a plain brush.
        QPainter painter(&label_);
        const QBrush brush = label_.palette().brush(label_.backgroundRole());
        for (const QRect& rect : region) painter.fillRect(rect, brush);
    }
    static_cast<QObject&>(label_).event(event);
    if (!surface || !(Shown() - region).isEmpty()) return true;
    const QRect at(corner, pixels);
    if (!surface->rect().contains(at)) return true;
    QImage image = surface->copy(at);
    image.setDevicePixelRatio(ratio_);
    images_.insert(text, Kept{image, corner, label_.mapTo(label_.window(), QPoint())});
    return true;
}

bool PaintedTexts::CopyBack(const Kept& kept, const QRegion& region) const {
    // The hundredths are put back 128 times a second. Whole pixels only: a fractional ratio splits them
    // between rectangles.
    const int scale = qRound(ratio_);
    if (scale < 1 || scale != ratio_) return false;
    QWidget* window = label_.window();
    QImage* surface = WindowSurface(label_);
    if (!surface || label_.mapTo(window, QPoint()) != kept.at) return false;
    // The paint's region is the label's part of the surface to be drawn now: nothing outside it changes.
    if (scale == 1) return CopyRows(*surface, kept.corner, kept.image, region);
    QRegion pixels;
    for (const QRect& rect : region) pixels += QRect(rect.topLeft() * scale, rect.size() * scale);
    return CopyRows(*surface, kept.corner, kept.image, pixels);
}

}  // namespace korvane::qt
