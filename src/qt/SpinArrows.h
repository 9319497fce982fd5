#pragma once

#include <QWidget>

class QToolButton;

namespace korvane::qt {

// The up-down's two arrows, stacked; holding an arrow repeats it.
class SpinArrows : public QWidget {
    Q_OBJECT
  public:
    explicit SpinArrows(QWidget* parent = nullptr);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

  signals:
    void Up();
    void Down();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace korvane::qt
