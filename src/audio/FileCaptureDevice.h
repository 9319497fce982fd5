#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/CaptureDevice.h"
#include "ui/EventLoop.h"

namespace korvane::audio {

// A recording as the sound input: any file libsndfile reads at 1000 to 768000 samples per second, mixed
// to mono and converted to 16-bit samples at 22050 per second (resampled when its rate differs; a 16-bit
// file already in that format comes through sample for sample, a floating-point one at its level). Buffer k
// after a Start completes at the Start time + k buffer periods of the loop's clock: in real time at the pace
// of a live input, in simulated time as fast as the loop goes. Each Open continues where the last Close left
// off. Past the end the device delivers silence.
class FileCaptureDevice : public CaptureDevice {
  public:
    FileCaptureDevice(ui::EventLoop& loop, std::string path);
    ~FileCaptureDevice() override;
    FileCaptureDevice(const FileCaptureDevice&) = delete;
    FileCaptureDevice& operator=(const FileCaptureDevice&) = delete;

    void Open(const CaptureFormat& format, Completion onFilled, Events onEvent) override;
    void AddBuffer(std::span<std::int16_t> buffer) override;
    void Start() override;
    void Reset() override;
    void Close() override;
    // The file's path.
    std::string SourceName() const override;

    // When, from the Start, the buffer that brings the samples delivered since the Start up to
    // `samples` reaches the form, in place of `samples` sample periods; never before the buffer ahead.
    using Pacing = std::function<ui::Nanos(std::int64_t samples)>;
    // For a re-timing that lets the sound come as it came to the ride it was recorded in.
    void SetPacing(Pacing pacing);

    // Whether the buffer holding the recording's last sample has reached the form (it has been metered).
    bool Ended() const;
    // Samples of the recording (in the capture format) that have reached the form.
    std::int64_t SamplesDelivered() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::audio
