#include "qt/MainWindow.h"

#include "qt/StatisticsPage.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/MainForm.h"
#include "qt/Binder.h"
#include "qt/FontFit.h"
#include "qt/SideBySide.h"
#include "qt/Text.h"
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

}  // namespace

MainWindow::MainWindow(MainForm& form, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      form_(form),
      ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    FitFonts(*this);
    setStyleSheet(QString::fromLatin1(kGroupFrames));
    setFixedSize(form_.Window.ClientWidth(), form_.Window.ClientHeight());

    binder_ = std::make_unique<Binder>(form_, *this);
    connect(binder_.get(), &Binder::ActionDone, this, &MainWindow::ActionDone);
    // After the binder: the labels show the form's texts and the fitted fonts.
    KeepSideBySide(*this);

    // Every title the form gives (the window's caption, each box's and dialog's) names the program
    // already; Qt appends a non-empty application display name to each window title that does not end
    // with it, which would name it twice.
    QGuiApplication::setApplicationDisplayName(QString(""));
    auto showCaption = [this] { setWindowTitle(ToQt(form_.Window.Caption())); };
    std::weak_ptr<bool> alive = alive_;
    form_.Window.Changed.Connect([alive, showCaption] {
        if (alive.lock()) showCaption();
    });
    showCaption();

    auto* statistics = new StatisticsPage;
    statistics->Follow(form_);
    SetStatisticsPage(statistics);
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::StatisticsArea() const {
    return binder_->StatisticsPage();
}

void MainWindow::SetStatisticsPage(QWidget* page) {
    QWidget* area = StatisticsArea();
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

void MainWindow::PlaceWindow() {
    if (!form_.Window.PositionSet()) return;
    const QPoint stored(form_.Window.Left(), form_.Window.Top());
    if (QGuiApplication::screenAt(stored)) move(stored);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    form_.Window.SetLeft(x());
    form_.Window.SetTop(y());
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
