#pragma once

#include <chrono>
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

// How long `samples` samples of the capture format last.
constexpr std::chrono::nanoseconds SamplesDuration(std::int64_t samples, int sampleRate = 22050) {
    return std::chrono::nanoseconds(samples * 1'000'000'000 / sampleRate);
}

// A sound source the capture protocol is written against. One buffer circulates: the device fills the
// queued buffer and posts its completion into the form's loop; the form meters it and hands it back
// with AddBuffer. Every call is made on the loop's thread.
// The device reports what befalls its source and does what it is asked; what an outage means, and when
// to try the source again, is its user's to decide (CaptureSession).
class CaptureDevice {
  public:
    // Runs on the loop's thread once the queued buffer is full; `buffer` is the span given to AddBuffer,
    // which belongs to the caller again until it is handed back.
    using Completion = std::function<void(std::span<std::int16_t> buffer)>;

    // What befalls an open source after its Open.
    enum class SourceEvent {
        // It went away (its server, or the input itself), or an attempt to reach it again failed: no
        // sound comes until a Reconnect reaches it.
        Lost,
        // A Reconnect reached it: its sound comes again, after silence for the time without it.
        Back,
    };
    // Runs on the loop's thread; never after Reset.
    using Events = std::function<void(SourceEvent event)>;

    virtual ~CaptureDevice() = default;

    // Opens the source in `format`. When it cannot, throws korvane::Error with a message for the operator
    // that names the source and the reason, and leaves nothing open.
    virtual void Open(const CaptureFormat& format, Completion onFilled, Events onEvent) = 0;
    // Gives the device the buffer to fill. Never fails: a source that breaks later just stops returning it.
    virtual void AddBuffer(std::span<std::int16_t> buffer) = 0;
    // Capturing begins.
    virtual void Start() = 0;
    // Capturing stops and the device lets go of its buffer: once Reset returns no completion runs, not
    // even one already posted.
    virtual void Reset() = 0;
    virtual void Close() = 0;
    // The source's name, for messages.
    virtual std::string SourceName() const = 0;
    // The source as the operator knows it, for the notices of a ride.
    virtual std::string SourceDescription() const { return SourceName(); }
    // The input the next Open records from, by the sound server's name of it; empty for the server's
    // default. A device with a source of its own has nothing to choose.
    virtual void SetSource(const std::string& name) { (void)name; }

    // After Lost: one attempt to reach the same source again, a half-made one given up first; Back or
    // Lost tells how it went. A source that cannot go away has nothing to do.
    virtual void Reconnect() {}
    // After Lost: silence for the time without sound up to now fills the queued buffer as the sound
    // would have, so that buffers keep coming at its pace and what is heard once it is back keeps its
    // place in time. With `wholeBuffer` the queued buffer is then filled up with silence at once, for a
    // close that would otherwise wait on a source that is gone.
    virtual void FillSilence(bool wholeBuffer) { (void)wholeBuffer; }
};

}  // namespace korvane::audio
