#include "audio/SoundStart.h"

#include <algorithm>
#include <chrono>

#include "race/RideSamples.h"

namespace korvane {

namespace {

// How far ahead of the race time a buffer may come before it counts as sound from before the Start: a
// server hands over its sound in fragments of some 10 ms, several buffers at once.
constexpr std::int64_t kAheadSamples = kRideSampleRate / 50;
// How long after the first buffer the sound is watched.
constexpr std::int64_t kWatchedSamples = kRideSampleRate / 2;

// The race time since the Start in samples, to the nearest.
std::int64_t SamplesSince(ui::Nanos span) {
    const std::int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::max(span, ui::Nanos::zero())).count();
    return (micros * kRideSampleRate + 500'000) / 1'000'000;
}

}  // namespace

void SoundStart::Begin(ui::Nanos at) {
    from_ = at;
    placed_ = 0;
    firstEnd_ = 0;
}

SoundStart::Placed SoundStart::Buffer(ui::Nanos now, std::int64_t samples) {
    if (!from_ || samples <= 0) return {};
    const std::int64_t due = SamplesSince(now - *from_);
    if (placed_ + samples > due + std::max(samples / 2, kAheadSamples)) return {true, 0};
    Placed placed;
    if (placed_ == 0) {
        // Whole buffers of silence, so that the recording's buffers fall where the ride's did.
        const std::int64_t before = due - samples;
        placed.silence = before <= 0 ? 0 : (before + samples / 2) / samples * samples;
        firstEnd_ = placed.silence + samples;
    }
    placed_ += placed.silence + samples;
    if (placed_ - firstEnd_ >= kWatchedSamples) End();
    return placed;
}

}  // namespace korvane
