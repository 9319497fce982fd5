#pragma once

#include <QFont>
#include <QObject>

class QLabel;
class QSize;
class QWidget;

namespace korvane::qt {

// A clock and its hundredths: two labels that stand side by side whatever they show. The second one
// starts where the first one's text ends, and both take a smaller font when the pair would run past
// the room the design gives them (up to the inner edge of their parent).
class SideBySide : public QObject {
  public:
    SideBySide(QLabel& lead, QLabel& follower);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Place();
    // The label leaves out what a widget stacked above it covers.
    static void LeaveCovered(QLabel& label);

    QLabel& lead_;
    QLabel& follower_;
    // As the design and the font fit left them: the largest the pair may be.
    QFont font_;
    int left_ = 0;
    int top_ = 0;
    int height_ = 0;
    int right_ = 0;
    bool placing_ = false;
};

// Gives a widget placed by hand its size and holds it there. A widget of a fixed size asks its parent
// for no new layout when its content changes (a clock's text, 64 times a second); one under a layout
// is only resized, the layout decides. What reacts to the resize (a pair placing itself again) has the
// last word on the size that is held.
void HoldSize(QWidget& widget, QSize size);
// Lets a widget held by HoldSize take any size again, so that it can be measured anew.
void LetSize(QWidget& widget);

// Pairs every label that names the label it follows (property "follows") with that label.
void KeepSideBySide(QWidget& window);

}  // namespace korvane::qt
