/*
 * Lists a folder's rides, opens the chosen one and re-times it when a control changes. OpenRide
 * reads the journal and the sound on a pool thread and posts the result back; Retime runs the
 * re-timing the same way, and ShowRetimed draws it and enables the apply button. The widgets,
 * ride_ and pending_ are touched on the window's thread alone, while the pool works on copies and
 * reads the shared counter generation_. Each new job raises that counter, and a result with an
 * older number is dropped on arrival. Apply hands over the passes last drawn, then opens the ride
 * again with the controls kept.
 */
#include "qt/ReviewWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>

#include "qt/ReviewView.h"
#include "ui/Error.h"

namespace korvane {

namespace {

// A typical title bar and border around the window's own area.
const QSize kFrame(8, 36);

QSpinBox* SpinBox(int min, int max) {
    auto* box = new QSpinBox;
    box->setRange(min, max);
    // Without keyboard tracking a typed value is reported once it is finished; otherwise typing 10
    // would first start a re-timing for 1.
    box->setKeyboardTracking(false);
    return box;
}

// Picks the Russian plural form by the last digit, except that 11 to 14 take the form of 5 and
// more: 21 goes with 1, 22 with 2, but 112 with 5, as its last two digits are 12.
QString PassesText(std::int32_t passes) {
    const int tens = passes % 100;
    const int ones = passes % 10;
    const char* word = (tens >= 11 && tens <= 14) || ones == 0 || ones >= 5 ? "отсечек"
                       : ones == 1                                          ? "отсечка"
                                                                            : "отсечки";
    return QString::number(passes) + " " + QString::fromUtf8(word);
}

}  // namespace

ReviewWindow::ReviewWindow(std::filesystem::path folder, QWidget* parent)
    : QWidget(parent, Qt::Window), folder_(std::move(folder)) {
    setWindowTitle(QStringLiteral("Разбор заезда"));
    // Closing only hides the window, so it can be shown again with its ride and settings.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // As large as the design wants where the screen has room, else as the screen's free area allows
    // with a frame around; a screen too small for the controls scrolls them.
    const QSize designed(1100, 560);
    const QScreen* screen = this->screen();
    // boundedTo takes the smaller value of width and height separately, so a low but wide screen
    // shortens the window and leaves its width.
    resize(screen ? designed.boundedTo(screen->availableGeometry().size() - kFrame) : designed);

    rides_ = new QListWidget;
    rides_->setMinimumWidth(310);
    rides_->setMaximumWidth(360);
    sensitivity_ = SpinBox(1, 10);
    deadTime_ = SpinBox(1, 10);
    buffer_ = SpinBox(0, 10);
    filter_ = new QCheckBox(QStringLiteral("Фильтр дл.сигнала"));
    differences_ = new QLabel;
    status_ = new QLabel;
    apply_ = new QPushButton(QStringLiteral("Применить"));
    // Hidden until SetApply gives a handler, and disabled until ShowRetimed has passes to hand
    // over.
    apply_->setVisible(false);
    apply_->setEnabled(false);
    view_ = new ReviewView;

    // The settings on a line of their own, what differs under them beside the button: a long list of
    // differences or a long error wraps instead of widening the window past the screen.
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Чувствительность:")));
    controls->addWidget(sensitivity_);
    controls->addWidget(new QLabel(QStringLiteral("Задержка (×0,1 с):")));
    controls->addWidget(deadTime_);
    controls->addWidget(new QLabel(QStringLiteral("Размер буффера:")));
    controls->addWidget(buffer_);
    controls->addWidget(filter_);
    controls->addStretch(1);
    differences_->setWordWrap(true);
    status_->setWordWrap(true);
    auto* outcome = new QHBoxLayout;
    outcome->addWidget(differences_, 1);
    outcome->addWidget(apply_, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addLayout(controls);
    right->addLayout(outcome);
    right->addWidget(view_, 1);
    right->addWidget(status_);
    auto* contents = new QWidget;
    auto* whole = new QHBoxLayout(contents);
    whole->addWidget(rides_);
    whole->addLayout(right, 1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(contents);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->addWidget(scroll);

    connect(rides_, &QListWidget::currentRowChanged, this, [this](int row) { OpenRide(row); });
    // While OpenRide fills the controls from a ride, loading_ is set and their signals start
    // nothing.
    const auto changed = [this] {
        if (!loading_) Retime();
    };
    connect(sensitivity_, &QSpinBox::valueChanged, this, changed);
    connect(deadTime_, &QSpinBox::valueChanged, this, changed);
    connect(buffer_, &QSpinBox::valueChanged, this, changed);
    connect(filter_, &QCheckBox::toggled, this, changed);
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
}

// An empty handler hides the button again.
void ReviewWindow::SetApply(ApplyHandler apply) {
    applyHandler_ = std::move(apply);
    apply_->setVisible(static_cast<bool>(applyHandler_));
}

void ReviewWindow::Apply() {
    // While a job is pending, shownPasses_ may belong to settings the controls no longer show, so
    // nothing is applied then.
    if (!applyHandler_ || !ride_ || Busy()) return;
    // The limit handed over is the one the shown differences were compared with. The handler runs
    // on the window's thread, and its answer is kept for LastApplyMessage even when empty.
    applyMessage_ = applyHandler_(ride_->journal, shownPasses_, shownWithin_);
    if (!applyMessage_.isEmpty()) {
        // Not modal: the operator reads the list while looking at the picture.
        auto* box =
            new QMessageBox(QMessageBox::Information, windowTitle(), applyMessage_, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    // The ride's own log is now the applied one: read it again, as the journal holds it, and compare
    // it with the settings applied.
    OpenRide(rides_->currentRow(), true);
}

// Jobs hold the counter by shared pointer, so one that outlives the window can still read it.
ReviewWindow::~ReviewWindow() {
    // Whatever still runs stops at its next tick; its result finds no window.
    ++*generation_;
}

void ReviewWindow::Refresh() {
    listed_ = ListRidesForReview(folder_);
    // Clearing and filling the list would report row changes, each of which opens a ride. Blocked
    // to the end of the function, they leave the direct call below as the one opening, even when
    // the current row was already 0.
    const QSignalBlocker quiet(rides_);
    rides_->clear();
    for (const RideListing& r : listed_) {
        QString text = QString::fromStdString(r.started);
        if (!r.length.empty()) text += QStringLiteral(" — ") + QString::fromStdString(r.length);
        text += QStringLiteral(" — ") + PassesText(r.passes);
        rides_->addItem(text);
    }
    if (listed_.empty()) {
        status_->setText(QStringLiteral("В папке заездов «%1» нет заездов.")
                             .arg(QString::fromStdString(folder_.string())));
        return;
    }
    rides_->setCurrentRow(0);
    OpenRide(0);
}

RetimeSettings ReviewWindow::Settings() const {
    // Starts from the ride's own settings, so whatever has no control here keeps the value the
    // ride was made with.
    RetimeSettings s = ride_ ? ride_->settings : RetimeSettings{};
    s.sensitivity = sensitivity_->value();
    s.delay = deadTime_->value();
    s.buffer = buffer_->value();
    s.filter = filter_->isChecked();
    return s;
}

void ReviewWindow::OpenRide(int row, bool keepControls) {
    // The list reports row -1 when nothing is current; such a row leaves the open ride as it is.
    if (row < 0 || static_cast<std::size_t>(row) >= listed_.size()) return;
    // Raised before anything is cleared: a re-timing of the former ride still under way can no
    // longer draw into the emptied view.
    const std::uint64_t generation = ++*generation_;
    ride_.reset();
    view_->SetEnvelope(nullptr);
    view_->SetLogged({});
    view_->SetRetimed({}, {}, 1.0);
    differences_->clear();
    apply_->setEnabled(false);
    status_->setText(QStringLiteral("Открывается заезд…"));
    ++pending_;
    // Copied, as Refresh may replace listed_ while the job runs.
    const std::filesystem::path journal = listed_[static_cast<std::size_t>(row)].journal;
    // The pool thread only carries this pointer along; it is looked at on the window's thread,
    // where the window is destroyed.
    QPointer<ReviewWindow> self(this);
    // Reading the journal and drawing the sound small take a moment: off the window's thread.
    QThreadPool::globalInstance()->start([self, journal, generation, keepControls] {
        // The results sit behind shared pointers, so that the posted function shares them with
        // this one instead of copying them.
        auto ride = std::make_shared<std::optional<ReviewedRide>>();
        auto envelope = std::make_shared<std::shared_ptr<const audio::SoundEnvelope>>();
        auto error = std::make_shared<QString>();
        // An exception must not leave the pool's function, as that would end the program. The ride
        // is stored before the sound is read, so when only the sound fails the ride still opens,
        // with its passes and no envelope.
        try {
            *ride = OpenReviewedRide(journal);
            *envelope = std::make_shared<const audio::SoundEnvelope>(
                audio::SoundEnvelope::OfRecording((*ride)->recording.string()));
        } catch (const std::exception& e) {
            *error = QString::fromStdString(e.what());
        }
        QMetaObject::invokeMethod(
            // The application, not the window, receives it: the window may be gone by then, which only
            // the window's own thread can tell.
            QCoreApplication::instance(),
            [self, ride, envelope, error, generation, keepControls] {
                if (!self) return;
                // Counted down before the check for staleness: a dropped result has ended too, and
                // without this Busy() would stay true.
                --self->pending_;
                if (self->generation_->load() != generation) return;
                if (!*ride) {
                    self->status_->setText(QStringLiteral("Заезд не открывается: ") + *error);
                    emit self->Retimed();
                    return;
                }
                self->ride_ = std::move(**ride);
                if (!*envelope)
                    self->status_->setText(QStringLiteral("Запись заезда не читается: ") + *error);
                self->view_->SetEnvelope(*envelope);
                self->view_->SetLogged(self->ride_->passes);
                // After an apply the controls already hold the settings to compare with, so the
                // ride's own are not loaded over them.
                if (keepControls) {
                    if (*envelope) self->Retime();
                    return;
                }
                // Without this flag each control that changes would start a re-timing of its own;
                // the single call below runs once all four are set. The boxes also limit the
                // values to their ranges.
                self->loading_ = true;
                self->sensitivity_->setValue(self->ride_->settings.sensitivity);
                self->deadTime_->setValue(self->ride_->settings.delay);
                self->buffer_->setValue(self->ride_->settings.buffer);
                self->filter_->setChecked(self->ride_->settings.filter);
                self->loading_ = false;
                if (*envelope) self->Retime();
            },
            Qt::QueuedConnection);
    });
}

void ReviewWindow::Retime() {
    if (!ride_) return;
    // A job under way sees the new number and stops early; the old picture stays until the new
    // result comes.
    const std::uint64_t generation = ++*generation_;
    const RetimeSettings settings = Settings();
    view_->SetSensitivity(settings.sensitivity);
    status_->setText(QStringLiteral("Пересчёт…"));
    // The passes kept for Apply no longer match the controls from here on; ShowRetimed enables the
    // button again.
    apply_->setEnabled(false);
    ++pending_;
    QPointer<ReviewWindow> self(this);
    // The job gets copies of the recording's path and the settings, since ride_ and the controls
    // may change while it runs. The counter alone is shared, for the test that stops it.
    QThreadPool::globalInstance()->start(
        [self, recording = ride_->recording, settings, generation, stale = generation_] {
            auto ride = std::make_shared<RetimedRide>(
                RetimeRide(recording, settings, [&] { return stale->load() != generation; }));
            QMetaObject::invokeMethod(
                // As above: the window's own thread tells whether it is still there.
                QCoreApplication::instance(),
                [self, ride, generation] {
                    if (!self) return;
                    --self->pending_;
                    self->ShowRetimed(*ride, generation);
                },
                Qt::QueuedConnection);
        });
}

void ReviewWindow::ShowRetimed(const RetimedRide& ride, std::uint64_t generation) {
    // If the sensitivity goes from 8 to 9 and on to 10 quickly, the result for 9 arrives with an
    // older number and is dropped here.
    if (generation_->load() != generation || !ride_) return;
    // A failed re-timing leaves the earlier picture in place and the apply button disabled, as
    // Retime set it. The signal still goes out, so whoever waits for the end learns of it.
    if (ride.outcome != Retiming::Outcome::Done) {
        QString why = QStringLiteral("Пересчёт не удался");
        if (!ride.messages.empty())
            why += QStringLiteral(": ") + QString::fromStdString(ride.messages.front());
        status_->setText(why);
        emit Retimed();
        return;
    }
    // The box still holds the value the job ran with, as a change would have raised the
    // generation. With a tick of 100 ms and a box value of 5 the dead time is 0.5 seconds, and
    // passes are compared within 50 hundredths.
    const double dead = static_cast<double>(ride.detectorTick.count()) / 1e9 * deadTime_->value();
    const auto within = static_cast<std::int64_t>(std::llround(dead * 100.0));
    PassDifferences d = ComparePasses(ride_->passes, ride.passes, within);
    differences_->setText(QString::fromStdString(DifferencesText(d)));
    status_->setText(QStringLiteral("Отсечек после пересчёта: %1").arg(ride.passes.size()));
    // The differences are moved away here, so their text has to be made before. They index
    // ride_->passes, which the view was given when the ride opened, and the passes of this
    // re-timing.
    view_->SetRetimed(ride, std::move(d), dead);
    // Kept together for Apply, so that the handler gets just the passes and the limit on display.
    shownPasses_ = ride.passes;
    shownWithin_ = within;
    apply_->setEnabled(true);
    emit Retimed();
}

}  // namespace korvane
