#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPalette>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>

class QLabel;

namespace korvane::qt {

// Keeps what a label painted for each text it shows over and over (a clock's hundredths: a hundred texts,
// 64 a second) and shows it again by copying, without laying the text out anew. What is kept is the
// label's own painting as it went into the window's surface, background and all, so the window shows
// what it showed before, pixel for pixel.
// It is let go when the label's font, palette, state or the screen's pixel ratio changes; a text whose label
// has another size than when it was kept is painted and kept anew.
class PaintedTexts : public QObject {
  public:
    explicit PaintedTexts(QLabel& label);
    ~PaintedTexts() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Whether the label paints the same for the same text.
    bool Keeps() const;
    // Whether the label fills its own background in its paint (a kept text paints over all of it).
    bool FillsItself() const;
    // Whether what is kept was painted as the label now stands; if not, it is let go.
    bool Current();
    // What of the label is painted at all (what a widget above covers is left out).
    QRegion Shown() const;

    // A text as the label painted it into the window's surface, and where.
    struct Kept {
        QImage image;
        QPoint corner;  // in the surface, in its pixels
        QPoint at;      // the label's place in its window when it was kept
    };
    // Puts what is kept back into the window's surface where the paint is to go, row by row, when the
    // label stands where it was kept and the surface is an image of the same kind; false if not (then a
    // painter draws it).
    bool CopyBack(const Kept& kept, const QRegion& region) const;

    // More would be texts that do not come back.
    static constexpr qsizetype kMost = 128;

    QLabel& label_;
    QHash<QString, Kept> images_;
    QFont font_;
    QPalette palette_;
    bool enabled_ = true;
    qreal ratio_ = 1;
};

}  // namespace korvane::qt
