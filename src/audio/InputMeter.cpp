#include "audio/InputMeter.h"

#include <algorithm>

#include "audio/LevelMeter.h"

namespace korvane::audio {

void InputMeter::Feed(std::span<const std::int16_t> samples, std::int32_t threshold) {
    std::int32_t loudest = 0;
    for (const std::int16_t s : samples) {
        const std::int32_t level = SampleLevel(s);
        levels_[next_] = static_cast<std::uint16_t>(level);
        next_ = next_ + 1 == levels_.size() ? 0 : next_ + 1;
        loudest = std::max(loudest, level);
        if (level > threshold) {
            ++loudSamples_;
            if (quiet_ >= kQuietSamples) ++sounds_;
            quiet_ = 0;
        } else if (quiet_ < kQuietSamples) {
            ++quiet_;
        }
    }
    if (!samples.empty()) lastLevel_ = SampleLevel(samples.back());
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

std::int32_t InputMeter::Level() const {
    return *std::max_element(levels_.begin(), levels_.end());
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
