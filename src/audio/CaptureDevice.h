#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace korvane::audio {

// The one capture format: PCM, mono, 22050 samples per second, 16-bit signed.
struct CaptureFormat {
    int sampleRate = 22050;
    int channels = 1;
    int bitsPerSample = 16;
};

// A sound source the capture protocol is written against. One buffer circulates: the device fills the
// queued buffer and posts its completion to the form's loop; the form hands it back with AddBuffer.
class CaptureDevice {
public:
    using Completion = std::function<void(std::span<std::int16_t> buffer)>;

    virtual ~CaptureDevice() = default;

    // Raises korvane::Error with a message for the operator when the source cannot be opened.
    virtual void Open(const CaptureFormat& format, Completion onFilled) = 0;
    virtual void AddBuffer(std::span<std::int16_t> buffer) = 0;
    virtual void Start() = 0;
    virtual void Reset() = 0;
    virtual void Close() = 0;
    // A name for the source, for messages.
    virtual std::string SourceName() const = 0;
};

}  // namespace korvane::audio
