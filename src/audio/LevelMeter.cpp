#include "audio/LevelMeter.h"

#include <algorithm>

#include "app/MainForm.h"
#include "audio/CaptureDevice.h"
#include "race/RideSamples.h"

namespace korvane {

void MainForm::OnBufferFilled(std::span<std::int16_t> buffer) {
    const std::int32_t threshold = sensitivitySlider.Position() * 10;
    const std::size_t n =
        std::min(buffer.size(), static_cast<std::size_t>(std::max(captureSession.BufferSamples(), 0)));
    // The count only ever meets an equality test, so it may wrap; unsigned arithmetic keeps that defined.
    std::uint32_t hits = static_cast<std::uint32_t>(RS.HitCount);
    std::int32_t level = RS.Level;
    for (std::size_t i = 0; i < n; ++i) {
        level = SampleLevel(buffer[i]);
        if (level > threshold) {
            NoteLoudSample(RS, static_cast<std::int32_t>(hits), i);
            ++hits;
        }
    }
    RS.Level = level;
    if (n > 0) RS.LastSample = buffer[n - 1];
    RS.HitCount = static_cast<std::int32_t>(hits);
    CountMeteredSamples(RS, n);
    // The recording gets the buffer before it goes back to the device.
    Journal.Recorded(buffer.first(n));
    captureSession.HandBack(buffer);
}

}  // namespace korvane
