#include "audio/CaptureSession.h"

#include <algorithm>
#include <utility>

namespace korvane {

using namespace std::chrono_literals;

CaptureSession::CaptureSession(audio::CaptureDevice& device, ui::EventLoop& loop)
    : device_(device), loop_(loop) {}

std::chrono::nanoseconds CloseWaitLimit(int bufferSamples) {
    // A sound card returns the buffer within one buffer period; four of them, and never less than a
    // second, leave room for a busy server before the device is taken for dead.
    return std::max<std::chrono::nanoseconds>(1s, 4 * audio::SamplesDuration(bufferSamples));
}

bool CaptureSession::Open(int bufferSamples, audio::CaptureDevice::Completion onFilled) {
    if (Closing()) {
        reopenHeld_ = true;
        return false;
    }
    // One device and one buffer: a second open would lose track of the first.
    if (IsOpen()) return false;

    bufferSamples_ = bufferSamples;
    device_.Open(audio::CaptureFormat{}, std::move(onFilled),
                 [this](audio::CaptureDevice::SourceEvent event) { OnSourceEvent(event); });
    lost_ = false;
    attemptFrom_.reset();
    buffer_ = std::vector<std::int16_t>(static_cast<std::size_t>(bufferSamples_));
    device_.AddBuffer(buffer_);
    state_ = State::Circulating;
    lastFill_ = loop_.Now();
    device_.Start();
    return true;
}

CaptureSession::Closed CaptureSession::Close() {
    if (Closing()) {
        // Reached from a handler inside the wait below: that close is already under way and will do the
        // work; an open held meanwhile is called off.
        reopenHeld_ = false;
        return {};
    }
    if (!Live()) return {};

    state_ = State::Draining;
    EndDrainIfLost();
    loop_.RunUntil([this] { return state_ == State::Drained; }, loop_.Now() + CloseWaitLimit(bufferSamples_));
    device_.Reset();
    device_.Close();
    buffer_ = std::vector<std::int16_t>();
    state_ = State::Closed;
    lost_ = false;
    attemptFrom_.reset();
    Closed closed;
    closed.closed = true;
    closed.caption = ClearStall();
    closed.reopen = std::exchange(reopenHeld_, false);
    return closed;
}

void CaptureSession::Release() {
    if (!IsOpen()) return;
    device_.Reset();
    device_.Close();
    state_ = State::Closed;
    buffer_ = std::vector<std::int16_t>();
    lost_ = false;
    attemptFrom_.reset();
}

void CaptureSession::HandBack(std::span<std::int16_t> buffer) {
    lastFill_ = loop_.Now();
    switch (state_) {
        case State::Circulating:
        case State::Drained:
            device_.AddBuffer(buffer);
            break;
        case State::Draining:
            // The close is waiting for this buffer: keep it, and tell the close it is back.
            state_ = State::Drained;
            break;
        case State::Closed:
            // No device holds a buffer while closed: its Reset lets no completion run after it.
            break;
    }
}

void CaptureSession::OnSourceEvent(audio::CaptureDevice::SourceEvent event) {
    if (!IsOpen()) return;
    // Either way the attempt under way, if any, is over.
    attemptFrom_.reset();
    lost_ = event == audio::CaptureDevice::SourceEvent::Lost;
    if (state_ == State::Draining) EndDrainIfLost();
}

void CaptureSession::RideOutOutage() {
    if (!lost_) return;
    // Silence for the time without sound: the ride's buffers keep coming, the recording keeps the
    // ride's length, and what is heard once the source is back lies where its time says.
    device_.FillSilence(false);
    const ui::Nanos now = loop_.Now();
    if (attemptFrom_ && now - *attemptFrom_ <= kReconnectGiveUpAfter) return;
    attemptFrom_ = now;
    device_.Reconnect();
}

void CaptureSession::EndDrainIfLost() {
    if (lost_) device_.FillSilence(true);
}

std::optional<std::string> CaptureSession::WatchStall(const std::string& caption) {
    if (!IsOpen() || Closing()) return std::nullopt;
    RideOutOutage();
    // Silence given for a lost source is no sound all the same.
    if (!lost_ && loop_.Now() - lastFill_ <= kCaptureStallAfter) return ClearStall();
    if (stalled_) return std::nullopt;
    stalled_ = true;
    captionBeforeStall_ = caption;
    return captionBeforeStall_ + " — нет звука: вход «" + device_.SourceDescription() + "» не отвечает";
}

std::string CaptureSession::StallNotice() const {
    if (!stalled_) return {};
    return "Нет звука: вход «" + device_.SourceDescription() +
           "» не отвечает. Связь восстановится сама, как только звук вернётся; время заезда идёт.";
}

std::optional<std::string> CaptureSession::ClearStall() {
    if (!stalled_) return std::nullopt;
    stalled_ = false;
    return captionBeforeStall_;
}

}  // namespace korvane
