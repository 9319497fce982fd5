#include "audio/Capture.h"

#include <algorithm>
#include <utility>

#include "app/MainForm.h"
#include "audio/CaptureDevice.h"

namespace korvane {

// The four states of the capture: closed (no device open), circulating (CaptureLive: the meter hands the
// buffer back), draining (the close waits, CaptureLive false), drained (the meter kept the buffer and set
// CaptureLive again; the close goes on to reset and close the device).

namespace {

using namespace std::chrono_literals;

void ShowStall(MainForm& form) {
    RaceState& rs = form.RS;
    if (rs.CaptureStalled) return;
    rs.CaptureStalled = true;
    rs.CaptionBeforeStall = form.Window.Caption();
    form.Window.SetCaption(rs.CaptionBeforeStall + " — нет звука: вход «" + form.Capture().SourceName() +
                           "» не отвечает");
}

void ClearStall(MainForm& form) {
    RaceState& rs = form.RS;
    if (!rs.CaptureStalled) return;
    rs.CaptureStalled = false;
    form.Window.SetCaption(rs.CaptionBeforeStall);
}

}  // namespace

std::chrono::nanoseconds CloseWaitLimit(int bufferSamples) {
    // A sound card returns the buffer within one buffer period; four of them, and never less than a
    // second, leave room for a busy server before the device is taken for dead.
    return std::max<std::chrono::nanoseconds>(1s, 4 * audio::SamplesDuration(bufferSamples));
}

void OpenCapture(MainForm& form) {
    RaceState& rs = form.RS;
    if (rs.CaptureClosing) {
        rs.CaptureReopenHeld = true;
        return;
    }
    // One device and one buffer: a second open would lose track of the first.
    if (rs.CaptureOpen) return;

    rs.BufferSamples = form.bufferSlider.Position() * 500 + 100;
    form.Capture().Open(audio::CaptureFormat{},
                        [&form](std::span<std::int16_t> buffer) { form.OnBufferFilled(buffer); });
    rs.WaveMemory = std::vector<std::int16_t>(static_cast<std::size_t>(rs.BufferSamples));
    rs.CaptureOpen = true;
    form.Capture().AddBuffer(rs.WaveMemory);
    rs.CaptureLive = true;
    rs.LastFill = form.Loop().Now();
    form.captureWatch.SetEnabled(true);
    form.Capture().Start();
}

void CloseCapture(MainForm& form) {
    RaceState& rs = form.RS;
    if (rs.CaptureClosing) {
        // Reached from a handler inside the wait below: that close is already under way and will do the
        // work; an open held meanwhile is called off.
        rs.CaptureReopenHeld = false;
        return;
    }
    if (!rs.CaptureLive) return;

    rs.CaptureClosing = true;
    rs.CaptureLive = false;
    ui::EventLoop& loop = form.Loop();
    loop.RunUntil([&rs] { return rs.CaptureLive; }, loop.Now() + CloseWaitLimit(rs.BufferSamples));
    rs.CaptureLive = false;
    form.Capture().Reset();
    form.Capture().Close();
    rs.WaveMemory = std::vector<std::int16_t>();
    rs.CaptureOpen = false;
    rs.CaptureClosing = false;
    form.captureWatch.SetEnabled(false);
    ClearStall(form);

    if (std::exchange(rs.CaptureReopenHeld, false)) OpenCapture(form);
}

void ReleaseCapture(MainForm& form) {
    RaceState& rs = form.RS;
    if (!rs.CaptureOpen) return;
    form.Capture().Reset();
    form.Capture().Close();
    rs.CaptureOpen = false;
    rs.CaptureLive = false;
    rs.WaveMemory = std::vector<std::int16_t>();
}

void MainForm::OnCaptureWatch() {
    if (!RS.CaptureOpen || RS.CaptureClosing) return;
    if (Loop().Now() - RS.LastFill > kCaptureStallAfter) {
        ShowStall(*this);
    } else {
        ClearStall(*this);
    }
}

}  // namespace korvane
