#pragma once

#include <cstdint>
#include <string>

#include "audio/CaptureDevice.h"

namespace korvane {
class TForm1;
}

namespace korvane::replay {

// Passes a sound source through to the form and keeps, from what it delivers, the exact moment of
// the first loud sample that the detector has not yet absorbed: the moment of the pass those hits
// will yield. Positions count the samples metered since the ride's first Start.
class ExactTimeDevice : public audio::CaptureDevice {
  public:
    explicit ExactTimeDevice(audio::CaptureDevice& inner) : inner_(inner) {}

    // The form whose meter and detector are followed; set before the first Open.
    void Follow(const TForm1& form) { form_ = &form; }

    void Open(const audio::CaptureFormat& format, Completion onFilled) override;
    void AddBuffer(std::span<std::int16_t> buffer) override { inner_.AddBuffer(buffer); }
    void Start() override { inner_.Start(); }
    void Reset() override { inner_.Reset(); }
    void Close() override { inner_.Close(); }
    std::string SourceName() const override { return inner_.SourceName(); }

    // The ride's first Start: positions count from here. A hit still pending keeps its true moment.
    void StartRide();
    // Seconds from the ride's first Start to the first loud sample not yet absorbed.
    double FirstHitSeconds() const;

  private:
    void Meter(std::span<const std::int16_t> buffer);

    audio::CaptureDevice& inner_;
    const TForm1* form_ = nullptr;
    int rate_ = 22050;
    std::int64_t rideSample_ = 0;
    std::int64_t firstHitSample_ = 0;
    // The range of sample values that are not loud at the threshold `quietFor_`.
    std::int32_t quietFor_ = -1;
    int quietLow_ = 0;
    int quietHigh_ = 0;
};

}  // namespace korvane::replay
