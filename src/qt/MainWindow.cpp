#include "qt/MainWindow.h"

#include "qt/InputPage.h"
#include "qt/RidersPage.h"
#include "qt/StatisticsPage.h"
#include "qt/WebPage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "app/MainForm.h"
#include "app/RideReview.h"
#include "qt/Binder.h"
#include "qt/FontFit.h"
#include "qt/ReviewWindow.h"
#include "qt/SideBySide.h"
#include "qt/Text.h"
#include "store/RidesFolder.h"
#include "ui_MainWindow.h"

namespace korvane::qt {

namespace {

// Group frames with the caption set into the top line, the frame starting at the caption's middle.
// Applied once the fonts are fitted: a style sheet in place stops later font changes from reaching the
// children.
const char* const kGroupFrames =
    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
    "QGroupBox[title=\"\"] { margin-top: 0px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
    "                   left: 6px; padding: 0px 2px; }";

// Before the window is shown its frame is not known; the saved position is the frame's corner, so a
// typical title bar and border are allowed for around the window's own area.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 36;
// Below this the window shows too little of the form to work in.
constexpr QSize kSmallest(320, 240);

// How far apart two rectangles lie (0 when they touch or overlap), in each direction added.
int Gap(const QRect& a, const QRect& b) {
    const int dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const int dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx + dy;
}

std::int64_t OverlapArea(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : std::int64_t{common.width()} * common.height();
}

int Clamped(int at, int length, int start, int room) {
    if (length >= room) return start;
    return std::clamp(at, start, start + room - length);
}

}  // namespace

QPoint PlaceOnScreens(QPoint saved, QSize frame, const QList<QRect>& screens) {
    const QRect window(saved, frame);
    if (screens.isEmpty()) return saved;
    for (const QRect& screen : screens) {
        if (screen.contains(window)) return saved;
    }
    const QRect* best = &screens.front();
    for (const QRect& screen : screens) {
        const std::int64_t overlap = OverlapArea(window, screen);
        const std::int64_t bestOverlap = OverlapArea(window, *best);
        if (overlap > bestOverlap ||
            (overlap == bestOverlap && overlap == 0 && Gap(window, screen) < Gap(window, *best)))
            best = &screen;
    }
    return {Clamped(saved.x(), frame.width(), best->x(), best->width()),
            Clamped(saved.y(), frame.height(), best->y(), best->height())};
}

bool WindowSystemTellsPosition(const QString& platformName) {
    return !platformName.startsWith(QStringLiteral("wayland"));
}

MainWindow::MainWindow(MainForm& form, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      form_(form),
      ui_(std::make_unique<Ui::MainWindow>()),
      designed_(new QWidget) {
    // The controls stand where the design puts them, on a form of the designed size; a screen too small
    // for it scrolls the form instead of cutting it, a window larger than it centres it.
    // The form is in its place before its fonts are fitted: they are measured as they will be drawn.
    ui_->setupUi(designed_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(designed_);
    FitFonts(*designed_);
    designed_->setStyleSheet(QString::fromLatin1(kGroupFrames));
    designed_->setFixedSize(form_.Ui().Window.ClientWidth(), form_.Ui().Window.ClientHeight());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Above the form, so the design stays as it is: its Russian would show as boxes.
    const QString noFont = MissingCyrillicNotice();
    if (!noFont.isEmpty()) {
        fontNotice_ = new QLabel(noFont);
        fontNotice_->setObjectName(QStringLiteral("fontNotice"));
        fontNotice_->setWordWrap(true);
        fontNotice_->setMargin(4);
        QPalette ink = fontNotice_->palette();
        ink.setColor(QPalette::WindowText, QColor(200, 0, 0));
        fontNotice_->setPalette(ink);
        layout->addWidget(fontNotice_);
    }
    layout->addWidget(scroll_);
    setMinimumSize(kSmallest);
    FitToScreen(screen());

    binder_ = std::make_unique<Binder>(form_, *designed_);
    connect(binder_.get(), &Binder::ActionDone, this, &MainWindow::ActionDone);
    // After the binder: the labels show the form's texts and the fitted fonts.
    KeepSideBySide(*designed_);

    // Every title the form gives (the window's caption, each box's and dialog's) names the program
    // already; Qt appends a non-empty application display name to each window title that does not end
    // with it, which would name it twice.
    QGuiApplication::setApplicationDisplayName(QString(""));
    auto showCaption = [this] { setWindowTitle(ToQt(form_.Ui().Window.Caption())); };
    captionChanged_ = form_.Ui().Window.Changed.ConnectScoped(showCaption);
    showCaption();

    auto* statistics = new StatisticsPage;
    statistics->Follow(form_);
    SetPage(QStringLiteral("StatisticsPage"), statistics);

    auto* input = new InputPage;
    input->Follow(form_, [this](const std::function<void()>& action) { binder_->Run(action); });
    SetPage(QStringLiteral("InputPage"), input);
    SetPage(QStringLiteral("RidersPage"), new RidersPage(form_));

    // The review opens in a window of its own, on the rides folder, the ride just stopped first.
    reviewRequested_ = form_.ReviewRequested().ConnectScoped([this] {
        if (!review_) {
            review_ = std::make_unique<ReviewWindow>(RidesFolder());
            review_->SetApply([this](const std::filesystem::path& journal,
                                     const std::vector<RetimedPass>& passes,
                                     std::int64_t within) { return ApplyReview(journal, passes, within); });
        }
        review_->Refresh();
        review_->show();
        review_->raise();
        review_->activateWindow();
    });
    auto* web = new WebPage;
    web->Follow(form_);
    SetPage(QStringLiteral("WebPage"), web);
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::PageArea(const QString& areaName) const {
    return binder_->PageArea(areaName);
}

void MainWindow::SetPage(const QString& areaName, QWidget* page) {
    QWidget* area = PageArea(areaName);
    if (!area || !page) return;
    auto* layout = qobject_cast<QVBoxLayout*>(area->layout());
    if (!layout) {
        layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // One page at a time: a new one replaces the page the window made for itself.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(page);
}

QString MainWindow::ApplyReview(const std::filesystem::path& journal, const std::vector<RetimedPass>& passes,
                                std::int64_t within) {
    AppliedPasses applied;
    binder_->Run([&] { applied = ApplyRetimedPasses(form_, journal, passes, within); });
    return ToQt(AppliedText(applied));
}

QSize WindowSizeFor(QSize designed, QSize available, int scrollBar) {
    const QSize room = available - QSize(kFrameWidth, kFrameHeight);
    // A scroll bar one way takes room the other way too, which the screen may have to spare.
    QSize wanted = designed;
    if (designed.height() > room.height()) wanted.rwidth() += scrollBar;
    if (designed.width() > room.width()) wanted.rheight() += scrollBar;
    return wanted.boundedTo(room).expandedTo(kSmallest);
}

void MainWindow::FitToScreen(const QScreen* screen) {
    QSize designed = designed_->size();
    if (fontNotice_) designed.rheight() += fontNotice_->heightForWidth(designed.width());
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    resize(screen ? WindowSizeFor(designed, screen->availableGeometry().size(), scrollBar) : designed);
}

void MainWindow::PlaceWindow() {
    if (!form_.Ui().Window.PositionSet() || !WindowSystemTellsPosition(QGuiApplication::platformName()))
        return;
    const QPoint saved(form_.Ui().Window.Left(), form_.Ui().Window.Top());
    if (const QScreen* there = QGuiApplication::screenAt(saved)) FitToScreen(there);
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
    const QSize frame = size() + QSize(kFrameWidth, kFrameHeight);
    move(PlaceOnScreens(saved, frame, screens));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool agreed = false;
    binder_->Run([this, &agreed] { agreed = form_.CloseAgreed(); });
    if (!agreed) {
        event->ignore();
        return;
    }
    // Where the window system cannot tell, the position read from the settings is written back as read.
    if (WindowSystemTellsPosition(QGuiApplication::platformName())) {
        form_.Ui().Window.SetLeft(x());
        form_.Ui().Window.SetTop(y());
    }
    bool closed = false;
    binder_->Run([this, &closed] {
        form_.OnClose();
        closed = true;
    });
    // Only a close handler that failed (its error already shown) keeps the window open.
    if (closed) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace korvane::qt
