/*
 * Two paths lead from the form to the page. A change of inputs rebuilds the chooser and the status
 * line at once, while a meter or sensitivity change only starts a single-shot timer, whose timeout
 * reads the meter as it then stands. The operator's picks and count resets go the other way,
 * through the runner handed to Follow. Until Follow has been called there is no form, and the
 * drawing methods return without touching one.
 */
#include "qt/InputPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <string>

#include "app/InputPageForm.h"
#include "audio/InputChoice.h"
#include "audio/InputMeter.h"
#include "qt/LevelBar.h"
#include "qt/Text.h"
#include "ui/FloatText.h"

namespace korvane {

namespace {

// A level in the sensitivity's units: the threshold of sensitivity P is a level of 10 P.
std::string InSensitivity(std::int32_t level, const std::string& separator) {
    // Dividing by 10.0 keeps the tenth: level 125 goes on as 12.5, where an integer division would
    // give 12.
    return FormatFloat(level / 10.0, separator);
}

}  // namespace

// The widgets are made without a parent; adding them to the grid, which is installed on this page,
// gives them to the page, which then deletes them.
InputPage::InputPage(QWidget* parent)
    : QWidget(parent),
      chooser_(new QComboBox),
      status_(new QLabel),
      bar_(new LevelBar),
      readout_(new QLabel),
      count_(new QLabel),
      countReset_(new QPushButton(QStringLiteral("Сбросить"))) {
    chooser_->setObjectName("InputChooser");
    // The width follows the minimum length set below, not the longest entry, so a long input name
    // cannot widen the page.
    chooser_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chooser_->setMinimumContentsLength(20);
    status_->setObjectName("InputStatus");
    status_->setWordWrap(true);
    readout_->setObjectName("LevelReadout");
    count_->setObjectName("SoundCount");
    countReset_->setObjectName("SoundCountReset");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 4);
    grid->setVerticalSpacing(5);
    grid->addWidget(new QLabel(QStringLiteral("Вход:")), 0, 0);
    grid->addWidget(chooser_, 0, 1);
    grid->addWidget(status_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Уровень:")), 2, 0);
    grid->addWidget(bar_, 2, 1);
    grid->addWidget(readout_, 3, 1);
    auto* counting = new QHBoxLayout;
    counting->addWidget(count_);
    counting->addWidget(countReset_);
    counting->addStretch(1);
    grid->addLayout(counting, 4, 1);
    grid->setColumnStretch(1, 1);
    // Row 5 is empty and takes the spare height, which keeps the rows above it together at the
    // top.
    grid->setRowStretch(5, 1);

    redraw_.setSingleShot(true);
    redraw_.setInterval(kRedrawMs);
    connect(&redraw_, &QTimer::timeout, this, &InputPage::ShowMeter);
}

void InputPage::Follow(InputPageForm& form, Runner run) {
    form_ = &form;
    run_ = std::move(run);
    inputChanged_ = form.InputChanged().ConnectScoped([this] { ShowInputs(); });
    // A page already on screen has had its show event, which found no form, so the watch starts
    // here.
    if (isVisible()) WatchMeter();
    // This connection stays while the page is hidden; MeterHeard drops the notice then, and
    // showEvent picks up the new threshold.
    sensitivityChanged_ = form.SensitivityChanged().ConnectScoped([this] { MeterHeard(); });
    // Qt emits activated only for the operator's own pick, so the index set in ShowInputs does not
    // come back here as a choice.
    connect(chooser_, &QComboBox::activated, this, [this](int entry) {
        run_([this, entry] { form_->ChooseInput(entry); });
        // A pick the form refused shows the choice as it stands.
        ShowInputs();
    });
    connect(countReset_, &QPushButton::clicked, this,
            [this] { run_([this] { form_->OnSoundCountReset(); }); });
    ShowInputs();
    ShowMeter();
}

void InputPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!form_) return;
    WatchMeter();
    ShowMeter();
}

void InputPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    meterHeard_.Disconnect();
}

void InputPage::WatchMeter() {
    // Both Follow and showEvent come here, so a connection still in place is kept.
    if (!meterHeard_.Connected()) meterHeard_ = form_->MeterHeard().ConnectScoped([this] { MeterHeard(); });
}

void InputPage::ShowInputs() {
    if (!form_) return;
    const audio::InputChoice& choice = form_->Inputs();
    {
        const QSignalBlocker blocker(chooser_);
        chooser_->clear();
        for (const audio::InputChoice::Entry& e : choice.Entries()) chooser_->addItem(qt::ToQt(e.text));
        // Items stand in the order of Entries(), so a chooser index is the entry number that
        // ChooseInput receives.
        chooser_->setCurrentIndex(choice.SelectedEntry());
    }
    chooser_->setEnabled(form_->InputChoosable() && chooser_->count() > 0);

    QString status;
    // The first case that holds wins, and only the last two clear the flag that paints the text
    // red.
    bool trouble = true;
    if (!choice.Sources().problem.empty()) {
        status = QStringLiteral("Список входов недоступен: ") + qt::ToQt(choice.Sources().problem);
    } else if (!choice.Chosen().empty() && !choice.ChosenPresent()) {
        status = QStringLiteral("Выбранный вход не подключён: подключите его или выберите другой.");
    } else if (!form_->MeterProblem().empty() && !form_->CaptureOpen()) {
        status = qt::ToQt(form_->MeterProblem());
    } else if (form_->CaptureOpen()) {
        status = QStringLiteral("Идёт запись: вход не меняется, уровень — с записи заезда.");
        trouble = false;
    } else {
        status = QStringLiteral("Постучите по датчику: каждый стук выше отметки — один звук.");
        trouble = false;
    }
    status_->setText(status);
    // The normal colour is taken from the page, since the label's own palette may still hold the
    // red of an earlier trouble.
    QPalette palette = status_->palette();
    palette.setColor(QPalette::WindowText,
                     trouble ? QColor(200, 0, 0) : this->palette().color(QPalette::WindowText));
    status_->setPalette(palette);
}

void InputPage::MeterHeard() {
    // Hidden or minimized, the page draws nothing (shown again, it draws the meter at once); shown, at
    // most once per kRedrawMs.
    if (!isVisible() || window()->isMinimized() || redraw_.isActive()) return;
    // Notices that come while the timer runs are dropped without restarting it: a steady stream
    // would otherwise keep putting the redraw off.
    redraw_.start();
}

void InputPage::ShowMeter() {
    if (!form_) return;
    const audio::InputMeter& meter = form_->Meter();
    // The bar takes the threshold in level units, the readout in sensitivity units: sensitivity 12
    // puts the mark at 120 and reads as 12.
    const std::int32_t threshold = form_->Sensitivity() * 10;
    const std::uint64_t state = meter.Generation() * 64 + static_cast<std::uint64_t>(threshold);
    if (state == shown_) return;
    shown_ = state;
    ++redraws_;
    bar_->SetReading(meter.Level(), meter.Peak(), threshold);
    const std::string& sep = form_->DecimalSeparator();
    readout_->setText(qt::ToQt("Уровень " + InSensitivity(meter.Level(), sep) + " · пик " +
                               InSensitivity(meter.Peak(), sep) + " · порог " +
                               std::to_string(form_->Sensitivity())));
    count_->setText(qt::ToQt("Звуков услышано: " + std::to_string(meter.Sounds())));
}

}  // namespace korvane
