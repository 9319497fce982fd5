#include "qt/LevelBar.h"

#include <QPainter>
#include <algorithm>

namespace korvane {

LevelBar::LevelBar(QWidget* parent) : QWidget(parent) {
    setObjectName("LevelBar");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelBar::SetReading(std::int32_t level, std::int32_t peak, std::int32_t threshold) {
    if (level == level_ && peak == peak_ && threshold == threshold_) return;
    level_ = level;
    peak_ = peak;
    threshold_ = threshold;
    update();
}

int LevelBar::ColumnOf(std::int32_t level) const {
    // Inside the one-pixel frame: 0 at its left edge, the full scale at its right.
    const int inner = std::max(1, width() - 2);
    return 1 +
           static_cast<int>(static_cast<std::int64_t>(std::clamp(level, 0, kScale)) * (inner - 1) / kScale);
}

QSize LevelBar::sizeHint() const {
    return {400, fontMetrics().height() + 6};
}

QSize LevelBar::minimumSizeHint() const {
    return {100, fontMetrics().height()};
}

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);
    const int top = 1;
    const int height = std::max(1, this->height() - 2);
    if (level_ > 0) {
        const int right = ColumnOf(level_);
        p.fillRect(QRect(1, top, right, height), level_ > threshold_ ? kLoud : kQuiet);
    }
    if (peak_ > 0) p.fillRect(QRect(ColumnOf(peak_), top, 2, height), kPeak);
    // The mark stands over everything, so it shows where a sound must reach to be heard.
    const int mark = ColumnOf(threshold_);
    p.fillRect(QRect(mark - 1, 0, 3, this->height()), kMark);
}

}  // namespace korvane
