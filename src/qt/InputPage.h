#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "ui/Signal.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace korvane {

class LevelBar;
class InputPageForm;

// The "Вход" page: the chooser of the sound input, the level meter with the threshold's mark, and the
// count of sounds heard with its reset. It shows what the form's input parts hold and sends the
// operator's picks back to the form; it redraws the meter at most 30 times a second, and only while shown.
// Only while shown (not hidden behind another tab, nor minimized) does it watch the meter, which the form
// feeds for no one else.
class InputPage : public QWidget {
    Q_OBJECT

  public:
    // Runs an action of the operator's as the window runs every other (its error in the error box).
    using Runner = std::function<void(const std::function<void()>&)>;

    explicit InputPage(QWidget* parent = nullptr);

    void Follow(InputPageForm& form, Runner run);

    static constexpr int kRedrawMs = 34;

    QComboBox* Chooser() const { return chooser_; }
    LevelBar* Bar() const { return bar_; }
    QLabel* Status() const { return status_; }
    QLabel* Readout() const { return readout_; }
    QLabel* Count() const { return count_; }
    QPushButton* CountReset() const { return countReset_; }
    // Meter redraws done so far.
    int Redraws() const { return redraws_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowInputs();
    void WatchMeter();
    void MeterHeard();
    void ShowMeter();

    InputPageForm* form_ = nullptr;
    Runner run_;
    QComboBox* chooser_;
    QLabel* status_;
    LevelBar* bar_;
    QLabel* readout_;
    QLabel* count_;
    QPushButton* countReset_;
    QTimer redraw_;
    std::uint64_t shown_ = ~std::uint64_t{0};
    int redraws_ = 0;
    // The page may go before the form.
    ui::Connection inputChanged_;
    // Held while the page is shown.
    ui::Connection meterHeard_;
    ui::Connection sensitivityChanged_;
};

}  // namespace korvane
