/*
 * Caps the height of the style option's rectangle and leaves its top edge in place; a shorter
 * slider keeps its height.
 */
#include "qt/TrackBarSlider.h"

#include <QStyleOptionSlider>
#include <algorithm>

namespace korvane::qt {

TrackBarSlider::TrackBarSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void TrackBarSlider::initStyleOption(QStyleOptionSlider* option) const {
    QSlider::initStyleOption(option);
    option->rect.setHeight(std::min(option->rect.height(), kBandHeight));
}

}  // namespace korvane::qt
