/*
 * Feeds a decoded recording through the capture interface on the loop's clock. A buffer is filled
 * as soon as the device is open, started and holding one, but its completion is posted for the
 * moment its last sample is due. Progress is committed only when that completion runs, so Reset
 * can withdraw a filled buffer and a later Open resumes after the samples that were really
 * delivered.
 */
#include "audio/FileCaptureDevice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "audio/CompletionGate.h"
#include "audio/RecordingReader.h"
#include "ui/Error.h"

namespace korvane::audio {

struct FileCaptureDevice::Impl {
    Impl(ui::EventLoop& l, std::string p) : loop(l), gate(l), path(std::move(p)) {}

    ui::EventLoop& loop;
    CompletionGate gate;
    std::string path;
    std::unique_ptr<RecordingReader> decoder;
    int rate = 22050;
    // Samples of the recording that reached the form: where the next Open continues.
    std::int64_t delivered = 0;
    bool ended = false;
    // Set when the buffer carrying the end is posted, while `ended` waits for its completion to
    // run.
    bool endPosted = false;
    bool started = false;
    std::span<std::int16_t> queued;
    ui::Nanos startTime{0};
    std::int64_t paced = 0;
    Pacing pacing;
    ui::Nanos lastDue{0};

    ui::Nanos Due() {
        if (!pacing) return SamplesDuration(paced, rate);
        // A pacing that steps backwards is held at the latest time given, so completions keep
        // their order: 30 ms after 40 ms becomes 40 ms.
        lastDue = std::max(lastDue, pacing(paced));
        return lastDue;
    }

    void Deliver() {
        if (!started || queued.empty() || !decoder) return;
        const std::size_t got = decoder->Read(queued);
        // A short read leaves old samples in the tail; zeros make it silence, and `got` keeps them
        // out of `delivered`.
        std::fill(queued.begin() + static_cast<std::ptrdiff_t>(got), queued.end(), std::int16_t{0});
        const bool carriesEnd = !endPosted && decoder->AtEnd();
        endPosted = endPosted || carriesEnd;
        // Counted before Due is asked, so a buffer is due at its end: unpaced at 22050 per second,
        // a first buffer of 735 samples completes 1/30 s after the Start.
        paced += static_cast<std::int64_t>(queued.size());
        gate.PostAt(startTime + Due(), std::exchange(queued, {}), [this, got, carriesEnd] {
            delivered += static_cast<std::int64_t>(got);
            if (carriesEnd) ended = true;
        });
    }
};

FileCaptureDevice::FileCaptureDevice(ui::EventLoop& loop, std::string path)
    : impl_(std::make_unique<Impl>(loop, std::move(path))) {}

FileCaptureDevice::~FileCaptureDevice() {
    Close();
}

void FileCaptureDevice::Open(const CaptureFormat& format, Completion onFilled, Events onEvent) {
    // A recording cannot go away: it has nothing to report.
    (void)onEvent;
    Close();
    Impl& d = *impl_;
    const auto fail = [&](const std::string& reason) {
        throw Error("Нет звукового входа «" + d.path + "»: " + reason);
    };
    if (format.bitsPerSample != 16 || format.channels != 1 || format.sampleRate <= 0)
        fail("формат записи не поддерживается");
    try {
        d.decoder = std::make_unique<RecordingReader>(d.path, format.sampleRate, d.delivered);
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    d.rate = format.sampleRate;
    d.endPosted = d.ended;
    d.gate.Arm(std::move(onFilled));
}

void FileCaptureDevice::AddBuffer(std::span<std::int16_t> buffer) {
    impl_->queued = buffer;
    impl_->Deliver();
}

void FileCaptureDevice::Start() {
    Impl& d = *impl_;
    d.started = true;
    d.startTime = d.loop.Now();
    d.paced = 0;
    d.lastDue = ui::Nanos{0};
    d.Deliver();
}

void FileCaptureDevice::Reset() {
    Impl& d = *impl_;
    d.started = false;
    d.queued = {};
    // A buffer filled but withdrawn never reached the form: the next Open reads its samples again.
    d.gate.Withdraw();
    // An end withdrawn with its buffer has to be carried by a later one.
    d.endPosted = d.ended;
}

void FileCaptureDevice::Close() {
    Reset();
    impl_->decoder.reset();
}

std::string FileCaptureDevice::SourceName() const {
    return impl_->path;
}

void FileCaptureDevice::SetPacing(Pacing pacing) {
    impl_->pacing = std::move(pacing);
}

bool FileCaptureDevice::Ended() const {
    return impl_->ended;
}

std::int64_t FileCaptureDevice::SamplesDelivered() const {
    return impl_->delivered;
}

}  // namespace korvane::audio
