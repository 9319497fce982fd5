#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/StringGrid.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableView;
class QWidget;

namespace korvane {
class MainForm;
}

namespace korvane::qt {

class Sight;
class SpinArrows;
class TabStrip;

// Binds every control of the form to the widget of its name below the root. The widget shows what the
// control holds and re-reads it on every change; what the user does goes back through the setters the
// program uses, each action dispatched by the form's loop (a handler's error ends in the error box),
// after which the loop serves what has fallen due. Updates from the control are written with the
// widget's signals blocked, so they never come back as user input. While nobody sees the root's window
// (hidden or minimized) a control's changes are shown only once it is seen again.
class Binder : public QObject {
    Q_OBJECT
  public:
    Binder(MainForm& form, QWidget& root);
    ~Binder() override;

    // A user action: dispatched, then the loop's due work, then ActionDone.
    void Run(const std::function<void()>& action);

    // A page area of the tab strip by its name ("StatisticsPage", "InputPage", "RidersPage",
    // "WebPage"), shown exactly while its tab is selected; null for another name.
    QWidget* PageArea(const QString& name) const;

    // Whether the window is seen; what waits for it to be.
    Sight& InSight() const { return *sight_; }

  signals:
    void ActionDone();

  private:
    void Bind(ui::Control& control);
    // Subscribes show to the control's changes and shows it now.
    void Watch(ui::Control& control, QWidget& widget, std::function<void()> show);

    void BindLabel(ui::Label& label, QLabel& widget);
    void BindButton(ui::Button& button, QPushButton& widget);
    void BindEdit(ui::Edit& edit, QLineEdit& widget);
    void BindUpDown(ui::UpDown& upDown, SpinArrows& widget);
    void BindTrackBar(ui::TrackBar& trackBar, QSlider& widget);
    void BindCheckBox(ui::CheckBox& checkBox, QCheckBox& widget);
    void BindRadioButton(ui::RadioButton& radio, QRadioButton& widget);
    void BindProgressBar(ui::ProgressBar& bar, QProgressBar& widget);
    void BindTabControl(ui::TabControl& tabs, TabStrip& widget);
    void BindMemo(ui::Memo& memo, QPlainTextEdit& widget);
    void BindPanel(ui::Panel& panel, QFrame& widget);
    void BindGroupBox(ui::GroupBox& box, QGroupBox& widget);
    void BindStringGrid(ui::StringGrid& grid, QTableView& widget);

    MainForm& form_;
    QWidget& root_;
    // The page areas of the tabs from the third on, in tab order.
    std::vector<QWidget*> pageAreas_;
    std::unique_ptr<Sight> sight_;
    // The controls' signals outlive the binder; they check this before calling in.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvane::qt
