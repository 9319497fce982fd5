#include <algorithm>

#include "app/MainForm.h"
#include "audio/CaptureDevice.h"
#include "race/RaceClock.h"

namespace korvane {

void MainForm::OnBufferFilled(std::span<std::int16_t> buffer) {
    const std::size_t n =
        std::min(buffer.size(), static_cast<std::size_t>(std::max(captureSession.BufferSamples(), 0)));
    if (soundStart.Watching()) {
        const SoundStart::Placed placed = soundStart.Buffer(Loop().Now(), static_cast<std::int64_t>(n));
        if (placed.beforeStart) {
            // Shown on the level bar, but neither heard nor recorded.
            MeterCaptureFeed(buffer.first(n));
            captureSession.HandBack(buffer);
            return;
        }
        heard.AddSilence(placed.silence);
        journal.RecordedSilence(static_cast<std::size_t>(placed.silence));
    }
    heard.Meter(buffer.first(n), sensitivitySlider.Position() * 10);
    MeterCaptureFeed(buffer.first(n));
    // The recording gets the buffer before it goes back to the device.
    journal.Recorded(buffer.first(n));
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
    ride.Stamp(clock.ShownTime(), heard.FirstHitSample());
    passLamp.SetChecked(true);
}

// The operator's word is the pass: no dead time, no filter, and what was heard is left as it is, so the
// detector goes on exactly as before. Only a running ride has a time to stamp.
void MainForm::OnManualPassClicked() {
    if (!detectorTick.Enabled()) return;
    ride.StampByHand(clock.ShownTime());
}

}  // namespace korvane
