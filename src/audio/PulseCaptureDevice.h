#pragma once

#include <memory>
#include <string>

#include "audio/CaptureDevice.h"
#include "ui/EventLoop.h"

namespace korvane::audio {

// The sound server's input through PulseAudio's client library (PipeWire desktops serve the same). The
// server's thread reads the source in fragments of about 10 ms and fills the queued buffer; the full
// buffer's completion is posted into `loop`. What arrives while the form holds the buffer is kept (up
// to 30 s) and fills it as soon as it is handed back, so no sound is lost in between.
// A server or an input that goes away during a capture is reported as Lost; Reconnect reaches it again.
class PulseCaptureDevice : public CaptureDevice {
  public:
    // `source`: the server's name of the input; empty for the server's default input.
    explicit PulseCaptureDevice(ui::EventLoop& loop, std::string source = {});
    ~PulseCaptureDevice() override;
    PulseCaptureDevice(const PulseCaptureDevice&) = delete;
    PulseCaptureDevice& operator=(const PulseCaptureDevice&) = delete;

    void Open(const CaptureFormat& format, Completion onFilled, Events onEvent) override;
    void AddBuffer(std::span<std::int16_t> buffer) override;
    void Start() override;
    void Reset() override;
    void Close() override;
    // The input's name as the server gave it once open; before that the name asked for, or "по умолчанию".
    std::string SourceName() const override;
    // The server's description of the open input, as the chooser lists it; its name when it has none.
    std::string SourceDescription() const override;
    // Takes effect at the next Open. The input is never left for another, neither a named one nor the
    // default, which is the one that was the default at the open: when the server's default changes the
    // capture stays, and when the input goes away it is lost as when the server goes, and a Reconnect
    // records from it again once it is back.
    void SetSource(const std::string& name) override;
    // A new connection to the server and a stream from the same input; silence up to where its first
    // sound begins comes before that sound.
    void Reconnect() override;
    // Silence from the last fragment before the loss up to now.
    void FillSilence(bool wholeBuffer) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::audio
