#include "app/Retiming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/MainForm.h"
#include "audio/FileCaptureDevice.h"
#include "race/RideSamples.h"
#include "store/SettingsSchema.h"
#include "ui/EventLoop.h"

namespace korvane {

namespace {

// Passes every box on and counts the errors: the re-timing tells from them whether its ride got going.
class CountingDialogs : public ui::Dialogs {
  public:
    explicit CountingDialogs(ui::Dialogs& to) : to_(to) {}

    void ShowMessage(const std::string& title, const std::string& text) override {
        to_.ShowMessage(title, text);
    }
    void ShowError(const std::string& title, const std::string& text) override {
        ++errors_;
        to_.ShowError(title, text);
    }
    bool AskYesNo(const std::string& title, const std::string& text) override {
        return to_.AskYesNo(title, text);
    }
    bool AskYesNoDefaultNo(const std::string& title, const std::string& text) override {
        return to_.AskYesNoDefaultNo(title, text);
    }
    std::size_t AskChoice(const std::string& title, const std::string& text,
                          const std::vector<std::string>& answers) override {
        return to_.AskChoice(title, text, answers);
    }
    std::optional<std::string> AskSaveFileName(const ui::SaveDialog& dialog) override {
        return to_.AskSaveFileName(dialog);
    }
    int Errors() const { return errors_; }

  private:
    ui::Dialogs& to_;
    int errors_ = 0;
};

// When the buffer that brought the ride's sound up to `samples` came to the ride, from its Start: just
// before the detector tick of the first pass stamped with those samples in, less the time the samples
// still missing then last; past the last pass, the time they last after it.
ui::Nanos CameAt(const std::vector<JournalContents::HeardPass>& heard, ui::Nanos tick, std::int64_t samples) {
    using namespace std::chrono_literals;
    const auto stampTick = [tick](double raceSeconds) {
        // The clock's counters never run ahead of the tick that stamped, and lag it by less than one.
        const double ticks = std::ceil(raceSeconds * 1e9 / static_cast<double>(tick.count()) - 1e-6);
        return tick * static_cast<std::int64_t>(std::max(ticks, 0.0)) - 1ms;
    };
    const auto next = std::lower_bound(heard.begin(), heard.end(), samples,
                                       [](const auto& pass, std::int64_t n) { return pass.rideSample < n; });
    // In seconds of floating point: a forged journal's positions must not overflow the nanoseconds.
    const auto lasting = [](std::int64_t n) {
        constexpr std::int64_t kLimit = std::int64_t{1} << 46;
        return std::chrono::duration_cast<ui::Nanos>(std::chrono::duration<double>(
            static_cast<double>(std::clamp(n, -kLimit, kLimit)) / kRideSampleRate));
    };
    if (next != heard.end()) return stampTick(next->raceSeconds) - lasting(next->rideSample - samples);
    return stampTick(heard.back().raceSeconds) + lasting(samples - heard.back().rideSample);
}

}  // namespace

struct Retiming::Impl {
    Impl(std::string path, ui::Dialogs& to)
        : dialogs(to), recording(loop, std::move(path)), form(FormEnv{loop, dialogs, recording}) {}

    ui::SimClock clock;
    ui::EventLoop loop{clock};
    CountingDialogs dialogs;
    audio::FileCaptureDevice recording;
    MainForm form;
    std::vector<RetimedPass> passes;
    std::vector<BlockedSpan> blocked;
    ui::Nanos started{0};
    // When the ride's Start came, once it has.
    std::optional<ui::Nanos> raceStart;
    bool ran = false;
};

Retiming::Retiming(std::string recording, ui::Dialogs& dialogs)
    : impl_(std::make_unique<Impl>(std::move(recording), dialogs)) {}

Retiming::~Retiming() = default;

MainForm& Retiming::Form() {
    return impl_->form;
}

const MainForm& Retiming::Form() const {
    return impl_->form;
}

const std::vector<RetimedPass>& Retiming::Passes() const {
    return impl_->passes;
}

const std::vector<BlockedSpan>& Retiming::BlockedSpans() const {
    return impl_->blocked;
}

ui::Nanos Retiming::DetectorTick() const {
    return impl_->form.Ui().detectorTick.Interval();
}

int Retiming::Errors() const {
    return impl_->dialogs.Errors();
}

void Retiming::Dispatch(const std::function<void()>& handler) {
    impl_->loop.Dispatch(handler);
    impl_->loop.ProcessMessages();
}

Retiming::Outcome Retiming::Run(const RetimeSettings& settings, NumberFor numbers, StopAsked stop) {
    Impl& d = *impl_;
    if (std::exchange(d.ran, true)) return Outcome::BadInput;
    MainForm& form = d.form;
    ui::EventLoop& loop = d.loop;
    // A re-timing writes no journal and offers no restore; no settings file is read, so it depends on
    // its settings alone.
    form.Journal().SetEnabled(false);
    // No one watches the standings meanwhile; whoever wants them computes them once at the end.
    form.SetStandingsWatched(false);
    form.SetUpWindow();

    for (const SettingRow* row : RecordRows(RideRecord::Settings))
        form.ShowSetting(row->rideControl, row->retiming.get(settings));
    auto click = form.Ui().startButton.OnClick;
    form.Ui().startButton.OnClick = [&d, click] {
        if (!d.raceStart) d.raceStart = d.loop.Now();
        click();
        // The recording holds the time before its ride's first sound already: none of it is sound
        // from before the Start, and no silence is due.
        d.form.SoundStartWatch().End();
    };
    if (!settings.heard.empty()) {
        // The journal's positions count from the ride's Start; with Autostart, the sound that set it
        // off comes first at the recording's own pace.
        const std::int64_t lead = settings.autostart ? settings.autostartLead : 0;
        d.recording.SetPacing(
            [&d, heard = settings.heard, lead, tick = DetectorTick()](std::int64_t samples) {
                if (!d.raceStart) return audio::SamplesDuration(samples);
                return *d.raceStart - d.started + CameAt(heard, tick, samples - lead);
            });
    }

    bool stopped = false;
    std::optional<ui::Nanos> blockedFrom;
    // The operator typing ahead: each row's number is in place before the detector can stamp the row.
    auto detect = form.Ui().detectorTick.OnTimer;
    form.Ui().detectorTick.OnTimer = [&, detect] {
        const std::int32_t row = form.CurrentRide().NextRow();
        // A line "-" strikes the row's crossing once it is stamped, as the operator's Delete would.
        bool strike = false;
        if (numbers && row >= 1 && form.CurrentRide().Row(row).number.empty()) {
            if (const auto number = numbers(row)) {
                strike = *number == kStrikeLine;
                if (!strike) form.CurrentRide().Type(Ride::kNumberColumn, row, *number);
            }
        }
        if (stop && stop()) {
            stopped = true;
            return;
        }
        detect();
        const ui::Nanos now = loop.Now() - d.started;
        if (form.CurrentRide().NextRow() != row) {
            if (strike) form.CurrentRide().Strike({row}, true);
            // The meter keeps the moment of the stamped pass's first loud sample until the next buffer.
            d.passes.push_back({row, form.CurrentRide().TimeText(row), now,
                                RideSampleSeconds(form.Heard().FirstHitSample())});
        }
        if (form.Detector().Blocked() && !blockedFrom) blockedFrom = now;
        if (!form.Detector().Blocked() && blockedFrom)
            d.blocked.push_back({*std::exchange(blockedFrom, std::nullopt), now});
    };

    // The recording's first sample comes at the moment of the press.
    d.started = loop.Now();
    if (settings.autostart) {
        loop.Dispatch([&] { form.Ui().autostartBox.SetChecked(true); });
    } else {
        loop.Dispatch([&] { form.Ui().startButton.Click(); });
    }
    loop.ProcessMessages();
    const bool listening =
        settings.autostart ? form.Ui().autostartBox.Checked() : form.Ui().secondTick.Enabled();
    if (d.dialogs.Errors() > 0 || !listening) return Outcome::BadInput;
    loop.RunUntil([&] { return d.recording.Ended() || form.Run().Paused() || stopped; }, ui::Nanos::max());
    if (stopped) return Outcome::Stopped;
    if (form.Ui().secondTick.Enabled()) loop.Dispatch([&] { form.Ui().stopButton.Click(); });
    // An Autostart that never went off: the capture is closed as the operator would close it.
    if (form.Ui().autostartBox.Checked()) loop.Dispatch([&] { form.Ui().autostartBox.SetChecked(false); });
    loop.ProcessMessages();
    if (blockedFrom) d.blocked.push_back({*blockedFrom, loop.Now() - d.started});
    return Outcome::Done;
}

}  // namespace korvane
