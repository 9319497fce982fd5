#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/CaptureDevice.h"
#include "audio/CompletionGate.h"
#include "ui/EventLoop.h"

namespace korvane::audio {

// A device for tests. It records what the protocol asks of it. By hand, the test fills the queued buffer
// sample by sample and completes it; streaming, the device fills every buffer from a function of the
// sample number and completes it at the pace of the loop's clock, as a sound card would.
class FakeCaptureDevice : public CaptureDevice {
  public:
    using Source = std::function<std::int16_t(std::int64_t sampleNumber)>;
    // Fills a whole buffer whose first sample has the given number: what a measurement feeds, at the cost
    // of a copy rather than a call per sample.
    using BlockSource = std::function<void(std::int64_t firstSample, std::span<std::int16_t> into)>;

    explicit FakeCaptureDevice(ui::EventLoop& loop);
    ~FakeCaptureDevice() override;

    void Open(const CaptureFormat& format, Completion onFilled) override;
    void AddBuffer(std::span<std::int16_t> buffer) override;
    void Start() override;
    void Reset() override;
    void Close() override;
    std::string SourceName() const override { return "fake"; }
    void SetSource(const std::string& name) override { source = name; }

    // Every call in order: "Open", "AddBuffer", "Start", "Reset", "Close".
    std::vector<std::string_view> calls;
    // The input SetSource named last.
    std::string source;
    // When set, Open fails with this reason (and leaves nothing open).
    std::optional<std::string> refuseOpen;

    bool IsOpen() const { return open_; }
    bool Started() const { return started_; }
    const CaptureFormat& Format() const { return format_; }
    // The buffer the device holds; empty when it holds none.
    std::span<std::int16_t> Queued() const { return queued_; }

    // By hand: write sample `index` of the queued buffer.
    void SetSample(std::size_t index, std::int16_t value);
    // By hand: the device is done with the queued buffer; its completion is posted to run `after` from now.
    void Complete(ui::Nanos after = ui::Nanos(0));

    // Streaming: from now on every queued buffer is filled from `source` (sample numbers count from the
    // Start) and completes when its last sample is due: Start time + samples so far / 22050 s.
    void Stream(Source source);
    void StreamBlocks(BlockSource source);

    // A stalled source: the device keeps the buffer it holds and returns none until ResumeReturning, which
    // completes the held buffer at once.
    void StopReturning() { returning_ = false; }
    void ResumeReturning();

    // Completions that reached the form.
    int Delivered() const { return delivered_; }

  private:
    void StreamQueued();

    ui::EventLoop& loop_;
    CompletionGate gate_;
    CaptureFormat format_;
    bool open_ = false;
    bool started_ = false;
    bool returning_ = true;
    std::span<std::int16_t> queued_;
    BlockSource source_;
    ui::Nanos startTime_{0};
    std::int64_t streamed_ = 0;
    int delivered_ = 0;
};

}  // namespace korvane::audio
