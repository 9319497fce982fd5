#pragma once

#include <QObject>
#include <functional>

class QLineEdit;

namespace korvane::qt {

// Puts every character typed into a line edit through the box's key filter before the edit sees it,
// and turns the up and down keys into steps of a partner up-down.
class EditKeyFilter : public QObject {
    Q_OBJECT
  public:
    // The character the box takes for a typed one, or 0 when it drops it.
    using KeyFilter = std::function<char(char)>;
    // +1 for the up key, -1 for the down key.
    using Stepper = std::function<void(int)>;

    EditKeyFilter(QLineEdit& edit, KeyFilter filter, Stepper step);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit& edit_;
    KeyFilter filter_;
    Stepper step_;
    bool resending_ = false;
};

}  // namespace korvane::qt
