#pragma once

#include <QTabBar>

namespace korvane::qt {

// A tab strip whose pages are its own children: the tabs along the top and a framed pane below them,
// as large as the widget. Which children show is decided by the program, not by the strip.
class TabStrip : public QTabBar {
    Q_OBJECT
  public:
    explicit TabStrip(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace korvane::qt
