#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "ui/Signal.h"

class QLabel;
class QScreen;
class QScrollArea;

namespace korvane {
class MainForm;
class ReviewWindow;
struct RetimedPass;
}  // namespace korvane

namespace korvane::qt {

class Binder;

namespace Ui {
class MainWindow;
}

// The form's window: the controls as laid out in MainWindow.ui, bound to the form's controls by name.
// Its caption is the form's (the application's display name stays empty, so no title names the
// program twice). It opens at the designed size where the screen has room, else as large as the screen
// allows, the designed form scrolling inside; resized or maximised larger, the form stands centred.
// Where no font draws Russian letters, a notice above the form says what to install.
// Closing it runs the form's close handler, which may keep it open.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(MainForm& form, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the user does goes through here: see Binder::Run.
    Binder& GetBinder() const { return *binder_; }

    // The area a tab's page covers inside the tab strip, by its name: "StatisticsPage" (the third
    // tab), "InputPage", "RidersPage", "WebPage" (the tabs after it). It is shown exactly while its tab
    // is selected; a page set here fills it. Null for another name.
    QWidget* PageArea(const QString& areaName) const;
    // Puts a page widget into that area (taking ownership), filling it and replacing the page before.
    void SetPage(const QString& areaName, QWidget* page);

    // The form as designed, at its designed size: every control of the form lies below it.
    QWidget* Designed() const { return designed_; }

    // Sizes the window to the designed form, or to what the screen's free area holds around the window's
    // frame when that is less.
    void FitToScreen(const QScreen* screen);

    // Moves the window to the form's stored position when the form has one and the whole window fits
    // on a screen there, else to the nearest place inside the screen nearest to it; without a stored
    // position, or where the window system cannot tell positions, the window system places it. The
    // window is first fitted to the screen there.
    void PlaceWindow();

    // The review of a ride, once its button has opened it.
    ReviewWindow* Review() const { return review_.get(); }
    // "Применить" of the review: the re-timed passes replace the pass log when the review shows the
    // ride this window holds; what to tell the operator.
    QString ApplyReview(const std::filesystem::path& journal, const std::vector<RetimedPass>& passes,
                        std::int64_t within);

  signals:
    // After every user action, once the loop has served what fell due.
    void ActionDone();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    MainForm& form_;
    std::unique_ptr<Ui::MainWindow> ui_;
    QWidget* designed_;
    QScrollArea* scroll_ = nullptr;
    // Only where no font has Russian letters: what to install.
    QLabel* fontNotice_ = nullptr;
    // Destroyed before the widgets, so no widget's dying signal reaches it.
    std::unique_ptr<Binder> binder_;
    std::unique_ptr<ReviewWindow> review_;
    // The window may go before the form; these go first of all.
    ui::Connection captionChanged_;
    ui::Connection reviewRequested_;
};

// Where a window whose frame is `frame` in size opens when its frame's top-left corner was saved at
// `saved`: there, when the frame lies whole on one of `screens` (their available areas); otherwise moved
// the least that puts it inside the screen it overlaps most (or, overlapping none, the nearest one), at
// that screen's top or left edge where it is larger than the screen. With no screens, at `saved`.
QPoint PlaceOnScreens(QPoint saved, QSize frame, const QList<QRect>& screens);

// The size a window whose form is `designed` in size opens at on a screen whose free area is
// `available`: the designed size, less where the area cannot hold it with a typical frame around, and
// wider (higher) by a scroll bar of `scrollBar` pixels where the form scrolls up and down (sideways).
QSize WindowSizeFor(QSize designed, QSize available, int scrollBar);

// Whether the window system tells where a window stands: Wayland's does not (a window reads 0, 0 or its
// decoration's margins there), so the position saved elsewhere is kept as it is.
bool WindowSystemTellsPosition(const QString& platformName);

}  // namespace korvane::qt
