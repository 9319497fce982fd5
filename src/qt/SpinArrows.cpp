/*
 * Turns clicks on two stacked buttons and the Up and Down keys into the same pair of signals,
 * leaving it to the receiver what a step means.
 */
#include "qt/SpinArrows.h"

#include <QKeyEvent>
#include <QToolButton>

namespace korvane::qt {

SpinArrows::SpinArrows(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        // Focus stays with the whole widget, whose keyPressEvent handles the keys.
        button->setFocusPolicy(Qt::NoFocus);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, &SpinArrows::Up);
    connect(down_, &QToolButton::clicked, this, &SpinArrows::Down);
    setFocusPolicy(Qt::TabFocus);
}

void SpinArrows::resizeEvent(QResizeEvent* event) {
    // An odd pixel goes to the upper button: height 21 splits into 11 and 10.
    const int upHeight = (height() + 1) / 2;
    up_->setGeometry(0, 0, width(), upHeight);
    down_->setGeometry(0, upHeight, width(), height() - upHeight);
    QWidget::resizeEvent(event);
}

void SpinArrows::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        emit Up();
    } else if (event->key() == Qt::Key_Down) {
        emit Down();
    } else {
        QWidget::keyPressEvent(event);
    }
}

}  // namespace korvane::qt
