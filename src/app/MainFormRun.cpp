#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/MainForm.h"
#include "audio/CaptureDevice.h"
#include "race/RaceClock.h"
#include "ui/Error.h"

namespace korvane {

void MainForm::OpenCapture() {
    // The ride's capture listens alone; the meter follows it meanwhile.
    if (meterStream) meterStream->Close();
    bool opened = false;
    try {
        opened = captureSession.Open(bufferSlider.Position() * 500 + 100,
                                     [this](std::span<std::int16_t> buffer) { OnBufferFilled(buffer); });
    } catch (const Error& e) {
        FollowMeter();
        if (inputChoice.Chosen().empty()) throw;
        throw Error(std::string(e.what()) + " — выберите вход на вкладке «Вход»");
    }
    if (opened) {
        captureWatch.SetEnabled(true);
        inputChanged.Emit();
    }
}

void MainForm::ShowNotices() {
    const std::string stall = captureSession.StallNotice();
    const std::string disk = journal.DiskNotice();
    const std::string notice = stall.empty() || disk.empty() ? stall + disk : stall + "\n" + disk;
    if (notice != soundNotice.Caption()) soundNotice.SetCaption(notice);
    if (soundNotice.Visible() != !notice.empty()) soundNotice.SetVisible(!notice.empty());
}

// The red notice in the window follows the stall watch, so the operator sees the outage without
// looking at the title bar.
void MainForm::ShowStallNotice() {
    ShowNotices();
    const bool silent = !captureSession.StallNotice().empty();
    if (soundSilent == silent) return;
    soundSilent = silent;
    if (silent) {
        journal.SoundLost();
    } else {
        journal.SoundBack();
    }
}

void MainForm::CloseCapture() {
    const CaptureSession::Closed closed = captureSession.Close();
    if (!closed.closed) return;
    captureWatch.SetEnabled(false);
    if (closed.caption) Window.SetCaption(*closed.caption);
    ShowStallNotice();
    // A held open opens with the buffer slider as it now stands.
    if (closed.reopen) return OpenCapture();
    inputChanged.Emit();
    FollowMeter();
}

void MainForm::ReleaseCapture() {
    captureSession.Release();
}

// With Autostart unchecked the watch has nothing to do, so it sleeps instead of waking the loop every
// tick. Its ticks keep the grid they would have had, so nothing it does changes in time.
void MainForm::SleepAutostartWatch() {
    if (!autostartWatch.Enabled()) return;
    autostartAsleepFrom = autostartWatch.NextDeadline() - autostartWatch.Interval();
    autostartWatch.SetEnabled(false);
}

void MainForm::WakeAutostartWatch() {
    const std::optional<ui::Nanos> from = std::exchange(autostartAsleepFrom, std::nullopt);
    if (!from || autostartWatch.Enabled()) return;
    const ui::Nanos interval = autostartWatch.Interval();
    const ui::Nanos now = Loop().Now();
    // The last tick of the grid not after now: the next one is the first still to come.
    autostartWatch.EnableFrom(*from + (now - *from) / interval * interval);
}

void MainForm::OnCaptureWatch() {
    if (const auto caption = captureSession.WatchStall(Window.Caption())) Window.SetCaption(*caption);
    ShowStallNotice();
}

bool MainForm::HoldWhileCaptureCloses(std::function<void()> click) {
    return run.HoldClick(captureSession.Closing(), std::move(click));
}

void MainForm::ReleaseHeldClicks() {
    // Posted, not run here: each runs as a click of its own, with its own error box, in the order given.
    for (auto& click : run.ReleaseHeldClicks(captureSession.Closing())) PostToSelf(std::move(click));
}

void MainForm::OnStartClicked() {
    if (HoldWhileCaptureCloses([this] {
            if (startButton.Enabled()) OnStartClicked();
        }))
        return;
    // Read before the device is opened: a ride length that is not a number leaves nothing open.
    const std::int32_t minutes = ParseRideMinutes(rideLengthEdit.Text());
    if (!run.CaptureByAutostart()) OpenCapture();
    clock.SetRideMinutes(minutes);
    PrepareCountdown();
    // The run's ticks start from one instant: coinciding ticks then come in their fixed order, so the
    // displays and the detector always see a counted second together with its hundredths.
    const ui::Nanos now = Loop().Now();
    secondTick.EnableFrom(now);
    displayTick.EnableFrom(now);
    detectorTick.EnableFrom(now);
    autostartWatch.SetEnabled(false);
    autostartAsleepFrom.reset();
    countingTick.EnableFrom(now);
    AlignOneSecondTick();
    // Opened by Autostart the capture has been delivering all along; opened now, it is silent until its
    // first buffer.
    if (run.CaptureByAutostart()) {
        soundStart.End();
    } else {
        soundStart.Begin(now);
    }
    startButton.SetEnabled(false);
    stopButton.SetEnabled(true);
    resetButton.SetEnabled(false);
    rideLengthEdit.SetEnabled(false);
    saveTextButton.SetEnabled(false);
    saveWorkbookButton.SetEnabled(false);
    autostartBox.SetEnabled(false);
    autostartBox.SetChecked(false);
    // The sounds are counted from each Start.
    OnSoundCountReset();
    // Opened (or continued) while paused still tells a resume from a fresh ride.
    journal.RideStarted(run.Paused());
    run.Started();
    PublishLiveResults(false);
}

void MainForm::OnStopClicked() {
    startButton.SetEnabled(true);
    resetButton.SetEnabled(true);
    saveTextButton.SetEnabled(true);
    saveWorkbookButton.SetEnabled(true);
    rideLengthEdit.SetEnabled(true);
    stopButton.SetEnabled(false);
    displayTick.SetEnabled(false);
    secondTick.SetEnabled(false);
    detectorTick.SetEnabled(false);
    autostartWatch.SetEnabled(true);
    if (!autostartBox.Checked()) SleepAutostartWatch();
    countingTick.SetEnabled(false);
    autostartBox.SetEnabled(true);
    run.Stopped();
    soundStart.End();
    if (captureSession.Live()) CloseCapture();
    // After the close, so the recording holds the last buffer too.
    journal.RideStopped();
    PublishLiveResults(false);
    ReleaseHeldClicks();
}

void MainForm::OnAutostartClicked() {
    // Held, the click runs later on the mark as it then stands.
    if (HoldWhileCaptureCloses([this] { OnAutostartClicked(); })) return;
    if (autostartBox.Checked()) {
        try {
            OpenCapture();
        } catch (const Error&) {
            // Nothing could be opened: the box must not claim that Autostart is armed.
            autostartBox.SetChecked(false);
            throw;
        }
        run.Armed();
        WakeAutostartWatch();
        // Only sound that arrives from now on may start the run: not hits left pending from before, nor
        // the level of a buffer metered before.
        heard.Absorb();
        heard.ClearLevel();
        return;
    }
    SleepAutostartWatch();
    if (secondTick.Enabled()) return;
    if (!captureSession.Live()) return;
    CloseCapture();
    run.Disarmed();
    ReleaseHeldClicks();
}

void MainForm::OnAutostartWatch() {
    if (!autostartBox.Checked()) return SleepAutostartWatch();
    // While a close waits for its buffer, an arming clicked meanwhile is still held: the watch waits.
    if (captureSession.Closing()) return;
    // Any loud sample metered since the arming sets it off, not only a loud last sample: a click shorter
    // than a buffer seldom ends one.
    if (!heard.Pending()) return;
    autostartWatch.SetEnabled(false);
    try {
        startButton.Click();
    } catch (const Error&) {
        // A run that cannot start leaves no armed watch behind: as after a failed arming, the box is
        // cleared, which closes the capture, and the watch goes on.
        autostartWatch.SetEnabled(true);
        autostartBox.SetChecked(false);
        throw;
    }
    journal.StartedByAutostart();
    // The sound that started the run is not a pass: what it left pending goes now, and its rest in the
    // next buffer goes in the dead time.
    detector.StartDeadTime(AutostartDeadTicks(captureSession.BufferSamples()));
    heard.Absorb();
}

}  // namespace korvane
