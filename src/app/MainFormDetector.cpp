#include <algorithm>
#include <chrono>
#include <utility>

#include "app/MainForm.h"
#include "audio/CaptureDevice.h"
#include "race/RaceClock.h"
#include "race/RideSamples.h"

namespace korvane {

namespace {

// The first buffer of a Start's capture, as it comes in: sound from before the Start (a server handing
// over what it held), or the first sound of the ride with the silence that puts it where it came in,
// its last sample at the race time of its arrival. Whole buffers of silence, so that the recording's
// buffers fall where the live ride's did.
struct FirstBuffer {
    bool beforeStart = false;
    std::int64_t silence = 0;
};

FirstBuffer FirstBufferAfter(ui::Nanos sinceStart, std::size_t bufferSamples) {
    const auto n = static_cast<std::int64_t>(bufferSamples);
    const std::int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::max(sinceStart, ui::Nanos::zero()))
            .count();
    const std::int64_t due = (micros * kRideSampleRate + 500'000) / 1'000'000;
    // Most of a buffer heard before the Start is no sound of the ride.
    if (n <= 0 || 2 * due < n) return {true, 0};
    const std::int64_t before = due - n;
    return {false, before <= 0 ? 0 : (before + n / 2) / n * n};
}

}  // namespace

void MainForm::OnBufferFilled(std::span<std::int16_t> buffer) {
    const std::size_t n =
        std::min(buffer.size(), static_cast<std::size_t>(std::max(captureSession.BufferSamples(), 0)));
    if (soundDueFrom) {
        const FirstBuffer first = FirstBufferAfter(Loop().Now() - *soundDueFrom, n);
        if (first.beforeStart) {
            // Shown on the level bar, but neither heard nor recorded.
            MeterCaptureFeed(buffer.first(n));
            captureSession.HandBack(buffer);
            return;
        }
        soundDueFrom.reset();
        heard.AddSilence(first.silence);
        Journal.RecordedSilence(static_cast<std::size_t>(first.silence));
    }
    heard.Meter(buffer.first(n), sensitivitySlider.Position() * 10);
    MeterCaptureFeed(buffer.first(n));
    // The recording gets the buffer before it goes back to the device.
    Journal.Recorded(buffer.first(n));
    captureSession.HandBack(buffer);
}

void MainForm::OnDetectorTick() {
    const PassDetector::Verdict verdict =
        detector.OnTick(heard, {deadTimeSlider.Position(), lengthFilterBox.Checked()});
    // Each lamp shows what this tick saw, so both go dark first.
    passLamp.SetChecked(false);
    signalLamp.SetChecked(false);
    if (verdict.heard) signalLamp.SetChecked(true);
    if (!verdict.stamped) return;
    passes.Stamp(PassTimeText(*this), heard.FirstHitSample());
    passLamp.SetChecked(true);
}

// The operator's word is the pass: no dead time, no filter, and what was heard is left as it is, so the
// detector goes on exactly as before. Only a running ride has a time to stamp.
void MainForm::OnManualPassClicked() {
    if (!detectorTick.Enabled()) return;
    passes.StampByHand(PassTimeText(*this));
}

}  // namespace korvane
