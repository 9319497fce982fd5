#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/CaptureDevice.h"
#include "ui/EventLoop.h"

namespace korvane {

// The capture session: opens the sound input with its one buffer, hands each filled buffer back, and
// closes by a handshake that lets the meter read the buffer in the device one last time. It owns the
// buffer, the open and closing states and the outage policy: when the input counts as silent (no buffer
// for kCaptureStallAfter, or its source lost), and, while the source is lost, the silence that keeps the
// ride's time and the attempts to reach the source again. The form shows what its watch answers.
class CaptureSession {
  public:
    enum class State {
        Closed,       // no device open
        Circulating,  // the meter hands the buffer back as soon as it has read it
        Draining,     // the close waits for the buffer the device still holds
        Drained,      // the buffer came back during the close and is kept; the close goes on
    };

    // What a close did, for the form: whether it closed a device, the caption to put back if the stall
    // was shown, and whether an open asked for during the close is due now.
    struct Closed {
        bool closed = false;
        std::optional<std::string> caption;
        bool reopen = false;
    };

    CaptureSession(audio::CaptureDevice& device, ui::EventLoop& loop);
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Opens the device with a fresh buffer of `bufferSamples` and starts the buffer circulating; true
    // when it did. Throws korvane::Error when the source cannot be opened; then nothing is open. Asked
    // for while a close waits, the open is held (Close answers reopen); while open, it keeps that one.
    bool Open(int bufferSamples, audio::CaptureDevice::Completion onFilled);
    // Stops the circulation by the handshake, then closes the device and frees the buffer. Does nothing
    // while closed, or when reached from inside its own wait (an open held meanwhile is then called off).
    Closed Close();
    // At the end of the program: stops an open device without the handshake, so that it never writes
    // into the buffer after its owner is gone.
    void Release();
    // The meter is done with a filled buffer: it goes back to the device, or, while the close waits for
    // it, is kept and the close told.
    void HandBack(std::span<std::int16_t> buffer);

    // Run by the form's watch, every 100 ms while open: the caption to show when the input stopped
    // returning buffers or its source is lost, or the one to put back when it returns them again;
    // nothing when the caption stays as it is. While the source is lost it first has the device deliver
    // silence for the time that passed and, unless an attempt is under way, try the source again.
    std::optional<std::string> WatchStall(const std::string& caption);
    // The notice for the window while the input is silent (Stalled); empty otherwise.
    std::string StallNotice() const;

    State CurrentState() const { return state_; }
    bool IsOpen() const { return state_ != State::Closed; }
    bool Closing() const { return state_ == State::Draining || state_ == State::Drained; }
    // The buffer is in circulation or back with the meter; not while closed or while the close waits.
    bool Live() const { return state_ == State::Circulating || state_ == State::Drained; }
    // The size of the buffer of the last open (kept after the close).
    std::int32_t BufferSamples() const { return bufferSamples_; }
    std::span<const std::int16_t> Buffer() const { return buffer_; }
    bool Stalled() const { return stalled_; }
    // The device reported its source lost and it has not come back.
    bool SourceLost() const { return lost_; }

  private:
    void OnSourceEvent(audio::CaptureDevice::SourceEvent event);
    // While the source is lost: the time kept with silence, and the source tried again when due.
    void RideOutOutage();
    // A close need not wait on a lost source: its buffer is filled up with silence at once.
    void EndDrainIfLost();
    std::optional<std::string> ClearStall();

    audio::CaptureDevice& device_;
    ui::EventLoop& loop_;
    State state_ = State::Closed;
    bool reopenHeld_ = false;
    std::int32_t bufferSamples_ = 0;
    // Allocated afresh by every open, released by the close.
    std::vector<std::int16_t> buffer_;
    // When the last filled buffer arrived, and the caption before the stall was shown.
    ui::Nanos lastFill_{0};
    bool stalled_ = false;
    std::string captionBeforeStall_;
    bool lost_ = false;
    // When the reconnection under way was asked for; none after a failed one.
    std::optional<ui::Nanos> attemptFrom_;
};

// How long the close waits for the buffer before it gives up on a device that stopped returning it.
std::chrono::nanoseconds CloseWaitLimit(int bufferSamples);

// How long without a filled buffer before the operator is told that the sound input is silent.
inline constexpr std::chrono::nanoseconds kCaptureStallAfter = std::chrono::milliseconds(500);

// A reconnection that has neither reached the lost source nor failed within this is tried anew: a
// server that takes the connection but never gets it ready.
inline constexpr std::chrono::nanoseconds kReconnectGiveUpAfter = std::chrono::seconds(3);

}  // namespace korvane
