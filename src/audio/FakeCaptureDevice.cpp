#include "audio/FakeCaptureDevice.h"

#include <algorithm>
#include <utility>

#include "ui/Error.h"

namespace korvane::audio {

FakeCaptureDevice::FakeCaptureDevice(ui::EventLoop& loop) : loop_(loop), gate_(loop) {}

FakeCaptureDevice::~FakeCaptureDevice() {
    gate_.Withdraw();
}

void FakeCaptureDevice::Open(const CaptureFormat& format, Completion onFilled) {
    calls.push_back("Open");
    if (refuseOpen) throw Error("Нет звукового входа «fake»: " + *refuseOpen);
    format_ = format;
    // Counted in the completion itself, so that a completion carries nothing of its own.
    gate_.Arm([this, onFilled = std::move(onFilled)](std::span<std::int16_t> buffer) {
        if (!onFilled) return;
        onFilled(buffer);
        ++delivered_;
    });
    open_ = true;
}

void FakeCaptureDevice::AddBuffer(std::span<std::int16_t> buffer) {
    calls.push_back("AddBuffer");
    queued_ = buffer;
    StreamQueued();
}

void FakeCaptureDevice::Start() {
    calls.push_back("Start");
    started_ = true;
    startTime_ = loop_.Now();
    streamed_ = 0;
    StreamQueued();
}

void FakeCaptureDevice::Reset() {
    calls.push_back("Reset");
    started_ = false;
    queued_ = {};
    gate_.Withdraw();
}

void FakeCaptureDevice::Close() {
    calls.push_back("Close");
    started_ = false;
    open_ = false;
    queued_ = {};
    gate_.Withdraw();
}

void FakeCaptureDevice::SetSample(std::size_t index, std::int16_t value) {
    if (index < queued_.size()) queued_[index] = value;
}

void FakeCaptureDevice::Complete(ui::Nanos after) {
    if (queued_.empty() || !returning_) return;
    gate_.PostAt(loop_.Now() + after, std::exchange(queued_, {}));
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

void FakeCaptureDevice::StreamQueued() {
    if (!source_ || !started_ || !returning_ || queued_.empty()) return;
    source_(streamed_, queued_);
    streamed_ += static_cast<std::int64_t>(queued_.size());
    // Timed by its sound, not by when the form handed the buffer back: a loop that serves completions on a
    // later wake-up still meters each before the ticks that come after its sound.
    gate_.PostAt(startTime_ + SamplesDuration(streamed_), std::exchange(queued_, {}));
}

}  // namespace korvane::audio
