#include "qt/SideBySide.h"

#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <algorithm>

#include "qt/PaintedTexts.h"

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
    // The hundredths show the same hundred texts over and over.
    new PaintedTexts(follower_);
    lead_.installEventFilter(this);
    follower_.installEventFilter(this);
    // The widgets stacked above the pair: where they stand decides what the labels leave out.
    if (QWidget* parent = lead_.parentWidget()) {
        const QObjectList& siblings = parent->children();
        for (qsizetype i = std::min(siblings.indexOf(&lead_), siblings.indexOf(&follower_)) + 1;
             i < siblings.size(); ++i) {
            if (siblings[i] != &lead_ && siblings[i] != &follower_ && siblings[i]->isWidgetType())
                siblings[i]->installEventFilter(this);
        }
    }
    Place();
}

bool SideBySide::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &lead_ || watched == &follower_) {
        // A new text makes its label as large as the text: the pair is placed again.
        if (type == QEvent::Resize) Place();
    } else if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
               type == QEvent::Hide) {
        for (QLabel* label : {&lead_, &follower_}) LeaveCovered(*label);
    }
    return QObject::eventFilter(watched, event);
}

void SideBySide::Place() {
    if (placing_) return;
    placing_ = true;
    const int room = right_ - left_;
    QFont font = font_;
    const int largest = font_.pixelSize() > 0 ? font_.pixelSize() : QFontInfo(font_).pixelSize();
    for (QLabel* label : {&lead_, &follower_}) LetSize(*label);
    for (int pixels = largest; pixels >= kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        lead_.setFont(font);
        follower_.setFont(font);
        if (lead_.sizeHint().width() + follower_.sizeHint().width() <= room) break;
    }
    lead_.setGeometry(left_, top_, lead_.sizeHint().width(), height_);
    follower_.setGeometry(left_ + lead_.width(), top_, follower_.sizeHint().width(), height_);
    for (QLabel* label : {&lead_, &follower_}) HoldSize(*label, label->size());
    for (QLabel* label : {&lead_, &follower_}) LeaveCovered(*label);
    placing_ = false;
}

void SideBySide::LeaveCovered(QLabel& label) {
    // A label that reached under a widget stacked above it would repaint that widget with each of its
    // 64 texts a second. What lies under such a widget is hidden anyway, and the label's background is
    // the one behind it: the label neither paints nor repaints there.
    QWidget* parent = label.parentWidget();
    if (!parent) return;
    const QObjectList& siblings = parent->children();
    QRegion shown(label.rect());
    for (qsizetype i = siblings.indexOf(&label) + 1; i < siblings.size(); ++i) {
        auto* above = qobject_cast<QWidget*>(siblings[i]);
        if (!above || above->isWindow() || !above->isVisibleTo(parent)) continue;
        shown -= QRegion(above->geometry().translated(-label.pos()));
    }
    if (shown == QRegion(label.rect())) {
        label.clearMask();
    } else {
        label.setMask(shown);
    }
}

namespace {

// Marks a widget whose bounds HoldSize set, so that LetSize lets go of those only.
constexpr char kHeld[] = "korvaneSizeHeld";

// A widget under a layout, or with bounds of its own from the design (a notice that wraps within its
// column), keeps them: only its size is set.
bool MayHold(const QWidget& widget) {
    if (widget.property(kHeld).toBool()) return true;
    const QWidget* parent = widget.parentWidget();
    return !(parent != nullptr && parent->layout() != nullptr) && widget.minimumSize() == QSize(0, 0) &&
           widget.maximumSize() == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

}  // namespace

void HoldSize(QWidget& widget, QSize size) {
    // Held at that size already (a clock's every caption): not even a property to look up.
    if (widget.size() == size && widget.minimumSize() == size && widget.maximumSize() == size) return;
    if (!MayHold(widget)) {
        widget.resize(size);
        return;
    }
    // Let go first, so that the new size is taken in one step and whatever reacts to it sees it whole.
    LetSize(widget);
    widget.resize(size);
    widget.setFixedSize(widget.size());
    widget.setProperty(kHeld, true);
}

void LetSize(QWidget& widget) {
    if (!widget.property(kHeld).toBool()) return;
    widget.setMinimumSize(0, 0);
    widget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void KeepSideBySide(QWidget& window) {
    for (QLabel* follower : window.findChildren<QLabel*>()) {
        const QString name = follower->property("follows").toString();
        if (name.isEmpty()) continue;
        if (auto* lead = window.findChild<QLabel*>(name)) new SideBySide(*lead, *follower);
    }
}

}  // namespace korvane::qt
