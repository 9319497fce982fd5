#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "audio/CaptureDevice.h"

namespace korvane::audio {

// The level meter's own stream, for the time no ride listens: a device of its own with one buffer of
// 1/30 s that goes back the moment it has been heard, so the meter is fed 30 times a second and the
// ride's capture, with its one buffer and its rules, is never touched. The buffer is allocated once.
class MeterStream {
  public:
    static constexpr int kBufferSamples = 735;

    // `heard` runs on the loop's thread with each filled buffer.
    MeterStream(CaptureDevice& device, std::function<void(std::span<const std::int16_t>)> heard);
    ~MeterStream();
    MeterStream(const MeterStream&) = delete;
    MeterStream& operator=(const MeterStream&) = delete;

    // Opens the device on the input it was given; throws korvane::Error as the device does, and then
    // nothing is open. Does nothing while open.
    void Open();
    // Nothing is heard after it returns.
    void Close();
    bool IsOpen() const { return open_; }
    // The input went away and the device waits for it.
    bool Interrupted() const { return open_ && device_.Interrupted(); }

  private:
    CaptureDevice& device_;
    std::function<void(std::span<const std::int16_t>)> heard_;
    std::vector<std::int16_t> buffer_;
    bool open_ = false;
};

}  // namespace korvane::audio
