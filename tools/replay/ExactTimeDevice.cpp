#include "replay/ExactTimeDevice.h"

#include <algorithm>
#include <utility>

#include "app/TForm1.h"
#include "audio/LevelMeter.h"

namespace korvane::replay {

void ExactTimeDevice::Open(const audio::CaptureFormat& format, Completion onFilled) {
    rate_ = format.sampleRate;
    inner_.Open(format, [this, onFilled = std::move(onFilled)](std::span<std::int16_t> buffer) {
        Meter(buffer);
        onFilled(buffer);
    });
}

void ExactTimeDevice::Meter(std::span<const std::int16_t> buffer) {
    if (!form_) return;
    const RaceState& rs = form_->RS;
    const std::size_t n = std::min(buffer.size(), static_cast<std::size_t>(std::max(rs.BufferSamples, 0)));
    // Read before the meter raises the count: only the first loud sample after the detector brought
    // HitSeen level with HitCount marks a pass; the ones after it belong to the same pass.
    if (rs.HitCount == rs.HitSeen) {
        const std::int32_t threshold = form_->TrackBar2.Position() * 10;
        if (threshold != quietFor_) {
            // The level grows with the distance of the sample from the rest point, so the quiet samples
            // are one range of values; two comparisons a sample instead of the level's arithmetic.
            quietFor_ = threshold;
            quietLow_ = 32767;
            quietHigh_ = -32768;
            for (int s = -32768; s <= 32767; ++s) {
                if (SampleLevel(static_cast<std::int16_t>(s)) > threshold) continue;
                quietLow_ = std::min(quietLow_, s);
                quietHigh_ = std::max(quietHigh_, s);
            }
        }
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(n);
        const auto loud = std::find_if(buffer.begin(), end,
                                       [this](std::int16_t s) { return s < quietLow_ || s > quietHigh_; });
        if (loud != end) firstHitSample_ = rideSample_ + (loud - buffer.begin());
    }
    rideSample_ += static_cast<std::int64_t>(n);
}

void ExactTimeDevice::StartRide() {
    firstHitSample_ -= rideSample_;
    rideSample_ = 0;
}

double ExactTimeDevice::FirstHitSeconds() const {
    return static_cast<double>(firstHitSample_) / rate_;
}

}  // namespace korvane::replay
