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
// sample number and completes it at the pace of the loop's clock, as a sound card would. Its source can
// be lost as a sound server's is: sample n is due n / 22050 s after the Start throughout, silence for
// the time without sound filling the gap as the session asks.
class FakeCaptureDevice : public CaptureDevice {
  public:
    using Source = std::function<std::int16_t(std::int64_t sampleNumber)>;
    // Fills a whole buffer whose first sample has the given number: what a measurement feeds, at the cost
    // of a copy rather than a call per sample.
    using BlockSource = std::function<void(std::int64_t firstSample, std::span<std::int16_t> into)>;

    explicit FakeCaptureDevice(ui::EventLoop& loop);
    ~FakeCaptureDevice() override;

    void Open(const CaptureFormat& format, Completion onFilled, Events onEvent) override;
    void AddBuffer(std::span<std::int16_t> buffer) override;
    void Start() override;
    void Reset() override;
    void Close() override;
    std::string SourceName() const override { return "fake"; }
    void SetSource(const std::string& name) override { source = name; }
    // Answered as `reconnection` says, at once (posted like a server's answer).
    void Reconnect() override;
    void FillSilence(bool wholeBuffer) override;

    // Every call in order: "Open", "AddBuffer", "Start", "Reset", "Close", "Reconnect", "FillSilence".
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

    // The source goes away now, as a server that stops: what it had delivered into the queued buffer
    // stays, nothing more comes, and Lost is reported.
    void Lose();
    // How the next Reconnect goes: the source is back (its sound follows silence up to now), the attempt
    // fails (Lost again), or nothing is heard of it.
    enum class Reconnection { Back, Fails, Unanswered };
    Reconnection reconnection = Reconnection::Back;
    bool SourceLost() const { return lost_; }

  private:
    void StreamQueued();
    // While lost: silence up to sample `silentUntil_` into the queued buffer, a full one completed.
    void SilenceQueued();
    void PostFilled(ui::Nanos when);
    void Report(SourceEvent event);
    // The number of the sample due at `when`.
    std::int64_t SampleAt(ui::Nanos when) const;

    ui::EventLoop& loop_;
    CompletionGate gate_;
    CaptureFormat format_;
    bool open_ = false;
    bool started_ = false;
    bool returning_ = true;
    std::span<std::int16_t> queued_;
    // Samples of the queued buffer already filled (while the source is lost, or since its loss).
    std::size_t filled_ = 0;
    // The buffer whose completion is posted and not yet run.
    std::span<std::int16_t> inFlight_;
    BlockSource source_;
    ui::Nanos startTime_{0};
    // Samples delivered into buffers since the Start: the number of the next one.
    std::int64_t streamed_ = 0;
    int delivered_ = 0;
    Events onEvent_;
    bool lost_ = false;
    // Samples numbered below this are silence: what the loss left without sound.
    std::int64_t silentUntil_ = 0;
};

}  // namespace korvane::audio
