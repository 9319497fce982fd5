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
// A meter keeps no time: when its source is lost it closes, and is opened again as the form follows
// the inputs the server lists.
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

  private:
    CaptureDevice& device_;
    std::function<void(std::span<const std::int16_t>)> heard_;
    std::vector<std::int16_t> buffer_;
    bool open_ = false;
};

}  // namespace korvane::audio
