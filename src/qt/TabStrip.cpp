#include "qt/TabStrip.h"

#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QWheelEvent>

namespace korvane::qt {

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent) {
    // The pane is drawn below, so the bar's own base line (at the widget's bottom edge) is not wanted.
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

void TabStrip::paintEvent(QPaintEvent* event) {
    {
        const int tabsHeight = count() > 0 ? tabRect(0).height() : 0;
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        QStyleOptionTabWidgetFrame pane;
        pane.initFrom(this);
        pane.shape = shape();
        pane.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        pane.rect = QRect(0, tabsHeight - overlap, width(), height() - tabsHeight + overlap);
        pane.tabBarSize = QSize(count() > 0 ? tabRect(count() - 1).right() + 1 : 0, tabsHeight);
        pane.tabBarRect = QRect(QPoint(0, 0), pane.tabBarSize);
        if (currentIndex() >= 0) pane.selectedTabRect = tabRect(currentIndex());
        QStylePainter painter(this);
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, pane);
    }
    QTabBar::paintEvent(event);
}

void TabStrip::wheelEvent(QWheelEvent* event) {
    // Only the tabs themselves switch on the wheel, not the pane around the pages.
    if (tabAt(event->position().toPoint()) >= 0) {
        QTabBar::wheelEvent(event);
    } else {
        event->ignore();
    }
}

}  // namespace korvane::qt
