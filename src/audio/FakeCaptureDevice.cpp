/*
 * Plays a sound card on the event loop without hardware: a queued buffer is filled from a sample
 * source, or by hand, and its completion is posted through the gate. With a source the buffer is
 * filled ahead of time in one go, and the completion is timed for the moment its last sample ends.
 * streamed_ counts samples since Start and ties buffers to the loop's clock, while silentUntil_
 * marks how far an outage is to be covered with silence.
 */
#include "audio/FakeCaptureDevice.h"

#include <algorithm>
#include <utility>

#include "ui/Error.h"

namespace korvane::audio {

FakeCaptureDevice::FakeCaptureDevice(ui::EventLoop& loop) : loop_(loop), gate_(loop) {}

FakeCaptureDevice::~FakeCaptureDevice() {
    gate_.Withdraw();
    loop_.Withdraw(this);
}

void FakeCaptureDevice::Open(const CaptureFormat& format, Completion onFilled, Events onEvent) {
    calls.push_back("Open");
    if (refuseOpen) throw Error("Нет звукового входа «fake»: " + *refuseOpen);
    format_ = format;
    // Counted in the completion itself, so that a completion carries nothing of its own.
    gate_.Arm([this, onFilled = std::move(onFilled)](std::span<std::int16_t> buffer) {
        // Cleared before the handler runs: it may hand the buffer back through AddBuffer, which
        // can put it in flight again at once, and clearing later would lose track of that.
        inFlight_ = {};
        if (!onFilled) return;
        onFilled(buffer);
        ++delivered_;
    });
    onEvent_ = std::move(onEvent);
    lost_ = false;
    silentUntil_ = 0;
    open_ = true;
}

void FakeCaptureDevice::AddBuffer(std::span<std::int16_t> buffer) {
    calls.push_back("AddBuffer");
    queued_ = buffer;
    filled_ = 0;
    StreamQueued();
}

void FakeCaptureDevice::Start() {
    calls.push_back("Start");
    started_ = true;
    startTime_ = loop_.Now();
    streamed_ = 0;
    silentUntil_ = 0;
    // A buffer queued before Start was left unfilled, so its streaming begins here, once the clock
    // and the count are set.
    StreamQueued();
}

void FakeCaptureDevice::Reset() {
    calls.push_back("Reset");
    started_ = false;
    queued_ = {};
    filled_ = 0;
    inFlight_ = {};
    gate_.Withdraw();
    // The gate takes back completions only; source events are posted under this object and need
    // their own withdrawal.
    loop_.Withdraw(this);
}

void FakeCaptureDevice::Close() {
    calls.push_back("Close");
    started_ = false;
    open_ = false;
    queued_ = {};
    filled_ = 0;
    inFlight_ = {};
    lost_ = false;
    gate_.Withdraw();
    loop_.Withdraw(this);
}

void FakeCaptureDevice::SetSample(std::size_t index, std::int16_t value) {
    if (index < queued_.size()) queued_[index] = value;
}

void FakeCaptureDevice::Complete(ui::Nanos after) {
    if (queued_.empty() || !returning_) return;
    filled_ = 0;
    PostFilled(loop_.Now() + after);
}

void FakeCaptureDevice::Stream(Source source) {
    StreamBlocks([source = std::move(source)](std::int64_t first, std::span<std::int16_t> into) {
        for (std::int16_t& sample : into) sample = source(first++);
    });
}

void FakeCaptureDevice::StreamBlocks(BlockSource source) {
    source_ = std::move(source);
    StreamQueued();
}

void FakeCaptureDevice::ResumeReturning() {
    returning_ = true;
    if (source_) {
        StreamQueued();
    } else if (started_) {
        Complete();
    }
}

void FakeCaptureDevice::Lose() {
    if (!open_ || lost_) return;
    lost_ = true;
    const std::int64_t now = SampleAt(loop_.Now());
    if (!inFlight_.empty() && source_) {
        // The buffer on its way was filled ahead of its time: what had not come by now never does.
        gate_.Withdraw();
        queued_ = std::exchange(inFlight_, {});
        const std::int64_t first = streamed_ - static_cast<std::int64_t>(queued_.size());
        // With 2205 samples due at 100 ms, a loss at 40 ms keeps 882; the remaining 1323 are
        // filled again later. A buffer already due is kept whole and leaves with the next silence.
        const std::int64_t kept =
            std::clamp<std::int64_t>(now - first, 0, static_cast<std::int64_t>(queued_.size()));
        filled_ = static_cast<std::size_t>(kept);
        streamed_ = first + kept;
    } else if (!source_) {
        // Without a source nothing advances the count, so it catches up here and silence starts at
        // the loss, not at Start.
        streamed_ = std::max(streamed_, now);
    }
    silentUntil_ = streamed_;
    Report(SourceEvent::Lost);
}

void FakeCaptureDevice::Reconnect() {
    calls.push_back("Reconnect");
    if (!lost_) return;
    switch (reconnection) {
        case Reconnection::Back:
            loop_.PostFeed(loop_.Now(), this, [this] {
                // Silence up to now, then the sound at its place.
                silentUntil_ = std::max(silentUntil_, SampleAt(loop_.Now()));
                SilenceQueued();
                lost_ = false;
                const Events told = onEvent_;
                if (told) told(SourceEvent::Back);
                StreamQueued();
            });
            break;
        case Reconnection::Fails:
            // Another Lost tells the listener that the attempt is over, whereas an unanswered one
            // posts nothing.
            Report(SourceEvent::Lost);
            break;
        case Reconnection::Unanswered:
            break;
    }
}

void FakeCaptureDevice::FillSilence(bool wholeBuffer) {
    calls.push_back("FillSilence");
    if (!lost_ || !started_) return;
    silentUntil_ = std::max(silentUntil_, SampleAt(loop_.Now()));
    SilenceQueued();
    if (wholeBuffer && !queued_.empty()) {
        // Moves the silence ahead of the clock, just far enough to complete this buffer now.
        silentUntil_ = streamed_ + static_cast<std::int64_t>(queued_.size() - filled_);
        SilenceQueued();
    }
}

void FakeCaptureDevice::StreamQueued() {
    if (!started_ || !returning_ || queued_.empty()) return;
    if (lost_) return SilenceQueued();
    if (!source_) return;
    // What the loss left without sound comes first, as silence.
    std::span<std::int16_t> rest = queued_.subspan(filled_);
    // Silence still due when the source returned may reach into a buffer handed back only
    // afterwards.
    const std::size_t silent = static_cast<std::size_t>(
        std::clamp<std::int64_t>(silentUntil_ - streamed_, 0, static_cast<std::int64_t>(rest.size())));
    std::fill_n(rest.begin(), silent, std::int16_t{0});
    streamed_ += static_cast<std::int64_t>(silent);
    rest = rest.subspan(silent);
    source_(streamed_, rest);
    streamed_ += static_cast<std::int64_t>(rest.size());
    filled_ = 0;
    // Timed by its sound, not by when the form handed the buffer back: a loop that serves completions on a
    // later wake-up still meters each before the ticks that come after its sound.
    PostFilled(startTime_ + SamplesDuration(streamed_));
}

// Adds silence up to silentUntil_ and posts the buffer only once full; a partial fill stays in
// filled_ for the next call. Silence beyond this buffer waits for the next AddBuffer.
void FakeCaptureDevice::SilenceQueued() {
    if (!started_ || queued_.empty()) return;
    const std::size_t room = queued_.size() - filled_;
    const std::size_t silent = static_cast<std::size_t>(
        std::clamp<std::int64_t>(silentUntil_ - streamed_, 0, static_cast<std::int64_t>(room)));
    std::fill_n(queued_.begin() + static_cast<std::ptrdiff_t>(filled_), silent, std::int16_t{0});
    filled_ += silent;
    streamed_ += static_cast<std::int64_t>(silent);
    if (filled_ < queued_.size()) return;
    filled_ = 0;
    PostFilled(loop_.Now());
}

void FakeCaptureDevice::PostFilled(ui::Nanos when) {
    inFlight_ = std::exchange(queued_, {});
    gate_.PostAt(when, inFlight_);
}

void FakeCaptureDevice::Report(SourceEvent event) {
    loop_.PostFeed(loop_.Now(), this, [this, event] {
        // A copy: the handler may close and open the device again.
        const Events told = onEvent_;
        if (told) told(event);
    });
}

std::int64_t FakeCaptureDevice::SampleAt(ui::Nanos when) const {
    const std::int64_t ns = (when - startTime_).count();
    if (ns <= 0) return 0;
    const std::int64_t rate = format_.sampleRate;
    // Whole seconds and the remainder are scaled apart so that the product stays within 64 bits on
    // long runs: 1.5 s gives 22050 + 11025 = 33075.
    return ns / 1'000'000'000 * rate + ns % 1'000'000'000 * rate / 1'000'000'000;
}

}  // namespace korvane::audio
