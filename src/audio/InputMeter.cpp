#include "audio/InputMeter.h"

#include <algorithm>

namespace korvane::audio {

// While the page shows it, a ride feeds the meter every buffer it hears, so the usual block (quiet)
// costs a copy and one vector scan; only a block with loud samples is gone through sample by sample.
void InputMeter::Feed(std::span<const std::int16_t> samples, std::int32_t threshold) {
    if (samples.empty()) {
        ++generation_;
        return;
    }
    const SampleRange range = RangeOf(samples);
    const std::int32_t loudest = range.Level();
    const LoudBounds bounds = LoudBoundsFor(threshold);
    if (bounds.Loud(range.lowest) || bounds.Loud(range.highest)) {
        CountSounds(samples, bounds);
    } else {
        quiet_ = std::min<std::int64_t>(quiet_ + static_cast<std::int64_t>(samples.size()), kQuietSamples);
    }
    // Only the window's worth at the block's end can still count.
    const std::span<const std::int16_t> kept = samples.last(std::min(samples.size(), window_.size()));
    const std::size_t first = std::min(kept.size(), window_.size() - next_);
    std::copy_n(kept.begin(), first, window_.begin() + static_cast<std::ptrdiff_t>(next_));
    std::copy(kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end(), window_.begin());
    next_ = (next_ + kept.size()) % window_.size();

    lastLevel_ = SampleLevel(samples.back());
    sincePeak_ += static_cast<std::int64_t>(samples.size());
    if (loudest >= peak_) {
        peak_ = loudest;
        sincePeak_ = 0;
    } else if (sincePeak_ >= kHoldSamples) {
        // The hold is over: the peak falls to what the window holds now.
        peak_ = Level();
        sincePeak_ = 0;
    }
    ++generation_;
}

void InputMeter::CountSounds(std::span<const std::int16_t> samples, LoudBounds bounds) {
    for (const std::int16_t s : samples) {
        if (bounds.Loud(s)) {
            ++loudSamples_;
            if (quiet_ >= kQuietSamples) ++sounds_;
            quiet_ = 0;
        } else if (quiet_ < kQuietSamples) {
            ++quiet_;
        }
    }
}

std::int32_t InputMeter::Level() const {
    return RangeOf(window_).Level();
}

void InputMeter::ResetCount() {
    loudSamples_ = 0;
    sounds_ = 0;
    ++generation_;
}

void InputMeter::Clear() {
    const std::uint64_t generation = generation_ + 1;
    *this = InputMeter();
    generation_ = generation;
}

}  // namespace korvane::audio
