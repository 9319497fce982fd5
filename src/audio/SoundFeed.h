#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "audio/CaptureDevice.h"
#include "audio/CompletionGate.h"
#include "ui/EventLoop.h"

namespace korvane::audio {

// What arrives while the form holds the buffer is kept up to this long; a longer hold drops the oldest.
constexpr int kKeepSeconds = 30;

// A first-in first-out store of samples of fixed capacity; when full, the oldest samples make room.
class SampleRing {
  public:
    void Reserve(std::size_t capacity) {
        data_.assign(capacity, 0);
        head_ = size_ = 0;
    }
    void Clear() { head_ = size_ = 0; }
    std::size_t Size() const { return size_; }
    // `samples` null: `count` samples of silence. Answers how many of the oldest made room.
    std::size_t Push(const std::int16_t* samples, std::size_t count) {
        if (data_.empty()) return count;
        std::size_t dropped = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int16_t s = samples ? samples[i] : 0;
            if (size_ == data_.size()) {
                head_ = (head_ + 1) % data_.size();
                --size_;
                ++dropped;
            }
            data_[(head_ + size_) % data_.size()] = s;
            ++size_;
        }
        return dropped;
    }
    std::size_t Pop(std::span<std::int16_t> out) {
        const std::size_t n = std::min(out.size(), size_);
        for (std::size_t i = 0; i < n; ++i) out[i] = data_[(head_ + i) % data_.size()];
        if (n > 0) head_ = (head_ + n) % data_.size();
        size_ -= n;
        return n;
    }

  private:
    std::vector<std::int16_t> data_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// When the samples handed over came in: for each hand-over, the number of the last sample in it (counting
// every sample taken since the Open) and the time. Bounded: when full, the oldest record goes and its
// samples count as come with the next one.
class Arrivals {
  public:
    void Clear() { first_ = count_ = 0; }
    void Add(std::uint64_t last, ui::Nanos at) {
        if (count_ == records_.size()) {
            first_ = (first_ + 1) % records_.size();
            --count_;
        }
        records_[(first_ + count_) % records_.size()] = {last, at};
        ++count_;
    }
    // When sample `number` came in (`otherwise` when nothing is recorded); the records of the samples
    // before it are let go.
    ui::Nanos Of(std::uint64_t number, ui::Nanos otherwise) {
        while (count_ > 1 && records_[first_].last < number) {
            first_ = (first_ + 1) % records_.size();
            --count_;
        }
        return count_ > 0 ? records_[first_].at : otherwise;
    }

  private:
    struct Record {
        std::uint64_t last = 0;
        ui::Nanos at{0};
    };
    std::array<Record, 64> records_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

// Where a sound server's thread and the loop's thread meet: the server's thread hands over what it has
// captured, which is kept and fills the queued buffer; a full buffer's completion is posted into the
// loop, timed when its last sample came in, so that it is metered before every tick that comes after that
// however late the loop serves it. Each call names the thread it is made on. Nothing is allocated once
// the feed is open.
class SoundFeed {
  public:
    explicit SoundFeed(ui::EventLoop& loop) : loop_(loop), gate_(loop) {}

    // Loop thread, before the server's thread hands anything over: room for kKeepSeconds of `format`.
    void Open(const CaptureFormat& format, CaptureDevice::Completion onFilled) {
        {
            std::lock_guard lock(mutex_);
            kept_.Reserve(static_cast<std::size_t>(format.sampleRate) *
                          static_cast<std::size_t>(format.channels) * kKeepSeconds);
            queued_ = {};
            filled_ = 0;
            started_ = false;
            taken_ = used_ = 0;
            arrivals_.Clear();
        }
        gate_.Arm(std::move(onFilled));
    }

    // Loop thread: the buffer to fill, first from what is kept.
    void AddBuffer(std::span<std::int16_t> buffer) {
        std::lock_guard lock(mutex_);
        queued_ = buffer;
        filled_ = 0;
        FillQueued();
    }

    // Loop thread: from now on what the server hands over is taken.
    void Start() {
        std::lock_guard lock(mutex_);
        started_ = true;
    }

    // Loop thread: nothing is taken any more, the queued buffer is let go, what is kept is forgotten and
    // no completion posted so far runs.
    void Reset() {
        {
            std::lock_guard lock(mutex_);
            started_ = false;
            queued_ = {};
            filled_ = 0;
            kept_.Clear();
            used_ = taken_;
            arrivals_.Clear();
        }
        gate_.Withdraw();
    }

    // The server's thread: `count` captured samples (null: a gap the server reports, taken as silence, so
    // the sound after it keeps its place in time).
    void Take(const std::int16_t* samples, std::size_t count) {
        std::lock_guard lock(mutex_);
        TakeLocked(samples, count);
    }

    // Any thread: the queued buffer, as far as nothing fills it yet, is filled with silence and goes to
    // the form at once; nothing when the form holds the buffer.
    void FillUpWithSilence() {
        std::lock_guard lock(mutex_);
        const std::size_t missing = queued_.size() - filled_;
        if (kept_.Size() < missing) TakeLocked(nullptr, missing - kept_.Size());
    }

  private:
    void TakeLocked(const std::int16_t* samples, std::size_t count) {
        if (!started_ || count == 0) return;
        taken_ += count;
        arrivals_.Add(taken_, loop_.Now());
        used_ += kept_.Push(samples, count);
        FillQueued();
    }

    // Under `mutex_`: what is kept goes into the queued buffer; a full buffer goes to the form.
    void FillQueued() {
        if (queued_.empty()) return;
        const std::size_t popped = kept_.Pop(queued_.subspan(filled_));
        filled_ += popped;
        used_ += popped;
        if (filled_ == queued_.size()) {
            gate_.PostAt(arrivals_.Of(used_, loop_.Now()), queued_);
            queued_ = {};
            filled_ = 0;
        }
    }

    ui::EventLoop& loop_;
    CompletionGate gate_;
    std::mutex mutex_;
    SampleRing kept_;
    // Samples taken since the Open, and of them those that left what is kept (into a buffer, or to make
    // room); when they came in.
    std::uint64_t taken_ = 0;
    std::uint64_t used_ = 0;
    Arrivals arrivals_;
    std::span<std::int16_t> queued_;
    std::size_t filled_ = 0;
    bool started_ = false;
};

// Hands every fragment a stream has ready to `feed`, as the server gives it: `peek(data, bytes)` shows
// the next fragment (data null: a gap of that many bytes), `drop()` lets go of it. A failed or empty
// peek ends the reading until the server calls again.
template <class Readable, class Peek, class Drop>
void ReadFragments(Readable readable, Peek peek, Drop drop, SoundFeed& feed) {
    while (readable() > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (peek(&data, &bytes) < 0 || bytes == 0) return;
        feed.Take(static_cast<const std::int16_t*>(data), bytes / sizeof(std::int16_t));
        drop();
    }
}

}  // namespace korvane::audio
