#include "race/RunControl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ratio>
#include <string>
#include <utility>

#include "app/MainForm.h"
#include "audio/Capture.h"
#include "audio/CaptureDevice.h"
#include "race/RaceClock.h"
#include "ui/Error.h"

namespace korvane {

namespace {

// The ride length as a whole number of minutes: decimal digits only, within the 32-bit range.
std::int32_t ParseRideMinutes(const std::string& text) {
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (!digitsOnly || ec != std::errc() || ptr != last)
        throw Error("'" + text + "' is not a valid integer value");
    return value;
}

// Detector ticks that absorb the sound an autostart heard. A start signal that runs across the end of a
// buffer leaves its rest for the next one, up to one buffer period after the start: the ticks cover
// that period, and never fewer than the one tick that absorbs what the starting buffer held.
std::int32_t AutostartDeadTicks(std::int32_t bufferSamples) {
    const auto ticks = std::chrono::ceil<std::chrono::duration<std::int64_t, std::deci>>(
        audio::SamplesDuration(bufferSamples));
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, ticks.count()));
}

}  // namespace

bool MainForm::HoldWhileCaptureCloses(std::function<void()> click) {
    // The close pumps the loop while it waits for the buffer. A click served in there would open or
    // close the one capture in the middle of its own close; it runs as soon as the close is done.
    if (!RS.CaptureClosing) return false;
    heldClicks_.push_back(std::move(click));
    return true;
}

void MainForm::ReleaseHeldClicks() {
    if (RS.CaptureClosing) return;
    // Posted, not run here: each runs as a click of its own, with its own error box, in the order given.
    for (auto& click : std::exchange(heldClicks_, {})) PostToSelf(std::move(click));
}

void MainForm::OnStartClicked() {
    if (HoldWhileCaptureCloses([this] {
            if (startButton.Enabled()) OnStartClicked();
        }))
        return;
    // Read before the device is opened: a ride length that is not a number leaves nothing open.
    const std::int32_t minutes = ParseRideMinutes(rideLengthEdit.Text());
    if (RS.CaptureByAutostart != 1) OpenCapture(*this);
    RS.RideMinutes = minutes;
    PrepareCountdown(*this);
    // The run's ticks start from one instant: coinciding ticks then come in their fixed order, so the
    // displays and the detector always see a counted second together with its hundredths.
    const ui::Nanos now = Loop().Now();
    secondTick.EnableFrom(now);
    displayTick.EnableFrom(now);
    detectorTick.EnableFrom(now);
    autostartWatch.SetEnabled(false);
    countingTick.EnableFrom(now);
    AlignOneSecondTick(*this);
    startButton.SetEnabled(false);
    stopButton.SetEnabled(true);
    resetButton.SetEnabled(false);
    rideLengthEdit.SetEnabled(false);
    saveTextButton.SetEnabled(false);
    saveWorkbookButton.SetEnabled(false);
    autostartBox.SetEnabled(false);
    autostartBox.SetChecked(false);
    // Opened (or continued) while Paused still tells a resume from a fresh ride.
    Journal.RideStarted(RS.Paused == 1);
    RS.Paused = 0;
    RS.CaptureByAutostart = 0;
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
    countingTick.SetEnabled(false);
    autostartBox.SetEnabled(true);
    RS.Paused = 1;
    if (RS.CaptureLive) CloseCapture(*this);
    // After the close, so the recording holds the last buffer too.
    Journal.RideStopped();
    ReleaseHeldClicks();
}

void MainForm::OnAutostartClicked() {
    // Held, the click runs later on the mark as it then stands.
    if (HoldWhileCaptureCloses([this] { OnAutostartClicked(); })) return;
    if (autostartBox.Checked()) {
        try {
            OpenCapture(*this);
        } catch (const Error&) {
            // Nothing could be opened: the box must not claim that Autostart is armed.
            autostartBox.SetChecked(false);
            throw;
        }
        RS.CaptureByAutostart = 1;
        // Only sound that arrives from now on may start the run: not hits left pending from before, nor
        // the level of a buffer metered before.
        heard.Absorb();
        heard.ClearLevel();
        return;
    }
    if (secondTick.Enabled()) return;
    if (!RS.CaptureLive) return;
    CloseCapture(*this);
    RS.CaptureByAutostart = 0;
    ReleaseHeldClicks();
}

void MainForm::OnAutostartWatch() {
    // While a close waits for its buffer, an arming clicked meanwhile is still held: the watch waits.
    if (!autostartBox.Checked() || RS.CaptureClosing) return;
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
    // The sound that started the run is not a pass: what it left pending goes now, and its rest in the
    // next buffer goes in the dead time.
    detector.StartDeadTime(AutostartDeadTicks(RS.BufferSamples));
    heard.Absorb();
}

}  // namespace korvane
