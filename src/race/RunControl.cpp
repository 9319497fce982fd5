#include "race/RunControl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ratio>
#include <string>
#include <utility>

#include "app/TForm1.h"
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

bool TForm1::HoldWhileCaptureCloses(std::function<void()> click) {
    // The close pumps the loop while it waits for the buffer. A click served in there would open or
    // close the one capture in the middle of its own close; it runs as soon as the close is done.
    if (!RS.CaptureClosing) return false;
    heldClicks_.push_back(std::move(click));
    return true;
}

void TForm1::ReleaseHeldClicks() {
    if (RS.CaptureClosing) return;
    // Posted, not run here: each runs as a click of its own, with its own error box, in the order given.
    for (auto& click : std::exchange(heldClicks_, {})) PostToSelf(std::move(click));
}

void TForm1::Button1Click() {
    if (HoldWhileCaptureCloses([this] {
            if (Button1.Enabled()) Button1Click();
        }))
        return;
    // Read before the device is opened: a ride length that is not a number leaves nothing open.
    const std::int32_t minutes = ParseRideMinutes(Edit1.Text());
    if (RS.CaptureByAutostart != 1) OpenCapture(*this);
    RS.RideMinutes = minutes;
    PrepareCountdown(*this);
    // The run's ticks start from one instant: coinciding ticks then come in their fixed order, so the
    // displays and the detector always see a counted second together with its hundredths.
    const ui::Nanos now = Loop().Now();
    Timer1.EnableFrom(now);
    Timer3.EnableFrom(now);
    Timer2.EnableFrom(now);
    Timer4.SetEnabled(false);
    Timer5.EnableFrom(now);
    AlignOneSecondTick(*this);
    Button1.SetEnabled(false);
    Button2.SetEnabled(true);
    Button3.SetEnabled(false);
    Edit1.SetEnabled(false);
    Button4.SetEnabled(false);
    Button5.SetEnabled(false);
    CheckBox2.SetEnabled(false);
    CheckBox2.SetChecked(false);
    // Opened (or continued) while Paused still tells a resume from a fresh ride.
    Journal.RideStarted(RS.Paused == 1);
    RS.Paused = 0;
    RS.CaptureByAutostart = 0;
}

void TForm1::Button2Click() {
    Button1.SetEnabled(true);
    Button3.SetEnabled(true);
    Button4.SetEnabled(true);
    Button5.SetEnabled(true);
    Edit1.SetEnabled(true);
    Button2.SetEnabled(false);
    Timer3.SetEnabled(false);
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
    Timer4.SetEnabled(true);
    Timer5.SetEnabled(false);
    CheckBox2.SetEnabled(true);
    RS.Paused = 1;
    if (RS.CaptureLive) CloseCapture(*this);
    // After the close, so the recording holds the last buffer too.
    Journal.RideStopped();
    ReleaseHeldClicks();
}

void TForm1::CheckBox2Click() {
    // Held, the click runs later on the mark as it then stands.
    if (HoldWhileCaptureCloses([this] { CheckBox2Click(); })) return;
    if (CheckBox2.Checked()) {
        try {
            OpenCapture(*this);
        } catch (const Error&) {
            // Nothing could be opened: the box must not claim that Autostart is armed.
            CheckBox2.SetChecked(false);
            throw;
        }
        RS.CaptureByAutostart = 1;
        // Only sound that arrives from now on may start the run: not hits left pending from before, nor
        // the level of a buffer metered before.
        RS.HitSeen = RS.HitCount;
        RS.Level = 0;
        return;
    }
    if (Timer1.Enabled()) return;
    if (!RS.CaptureLive) return;
    CloseCapture(*this);
    RS.CaptureByAutostart = 0;
    ReleaseHeldClicks();
}

void TForm1::Timer4Timer() {
    // While a close waits for its buffer, an arming clicked meanwhile is still held: the watch waits.
    if (!CheckBox2.Checked() || RS.CaptureClosing) return;
    // Any loud sample metered since the arming sets it off, not only a loud last sample: a click shorter
    // than a buffer seldom ends one.
    if (RS.HitCount == RS.HitSeen) return;
    Timer4.SetEnabled(false);
    try {
        Button1.Click();
    } catch (const Error&) {
        // A run that cannot start leaves no armed watch behind: as after a failed arming, the box is
        // cleared, which closes the capture, and the watch goes on.
        Timer4.SetEnabled(true);
        CheckBox2.SetChecked(false);
        throw;
    }
    // The sound that started the run is not a pass: what it left pending goes now, and its rest in the
    // next buffer goes in the dead time.
    RS.DeadLeft = AutostartDeadTicks(RS.BufferSamples);
    RS.HitCount = RS.HitSeen;
}

}  // namespace korvane
