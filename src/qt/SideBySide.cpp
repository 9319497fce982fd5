#include "qt/SideBySide.h"

#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <algorithm>

namespace korvane::qt {

namespace {

// Below this the digits are no longer read at a glance; a text that does not fit even so still does not
// run into its neighbour, it only reaches past the frame.
constexpr int kSmallestPixels = 8;

// The frame's line and a pixel of air.
constexpr int kFrameRoom = 3;

}  // namespace

SideBySide::SideBySide(QLabel& lead, QLabel& follower)
    : QObject(&lead),
      lead_(lead),
      follower_(follower),
      font_(lead.font()),
      left_(lead.x()),
      top_(lead.y()),
      height_(std::max(lead.height(), follower.height())),
      right_(lead.parentWidget() ? lead.parentWidget()->width() - kFrameRoom
                                 : follower.geometry().right() + 1) {
    // The pair changes up to 64 times a second: painting its own background, a label repaints alone,
    // not the frame behind it. The background is the window's, as the frame's inside is.
    for (QLabel* label : {&lead_, &follower_}) label->setAutoFillBackground(true);
    lead_.installEventFilter(this);
    follower_.installEventFilter(this);
    Place();
}

bool SideBySide::eventFilter(QObject* watched, QEvent* event) {
    // A new text makes its label as large as the text: the pair is placed again.
    if (event->type() == QEvent::Resize) Place();
    return QObject::eventFilter(watched, event);
}

void SideBySide::Place() {
    if (placing_) return;
    placing_ = true;
    const int room = right_ - left_;
    QFont font = font_;
    const int largest = font_.pixelSize() > 0 ? font_.pixelSize() : QFontInfo(font_).pixelSize();
    for (int pixels = largest; pixels >= kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        lead_.setFont(font);
        follower_.setFont(font);
        if (lead_.sizeHint().width() + follower_.sizeHint().width() <= room) break;
    }
    lead_.setGeometry(left_, top_, lead_.sizeHint().width(), height_);
    follower_.setGeometry(left_ + lead_.width(), top_, follower_.sizeHint().width(), height_);
    placing_ = false;
}

void KeepSideBySide(QWidget& window) {
    for (QLabel* follower : window.findChildren<QLabel*>()) {
        const QString name = follower->property("follows").toString();
        if (name.isEmpty()) continue;
        if (auto* lead = window.findChild<QLabel*>(name)) new SideBySide(*lead, *follower);
    }
}

}  // namespace korvane::qt
