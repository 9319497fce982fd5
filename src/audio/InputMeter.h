#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "audio/LevelMeter.h"

namespace korvane::audio {

// The level meter the operator watches: each sample's level as the race meter reckons it (LevelMeter.h),
// the highest over the last ~50 ms, that peak held for a second, and the sounds heard, a sound being
// loud samples (above the threshold, as the race meter counts them) after at least 100 ms without one.
// Time is the sound's own, counted in samples, so it stands still while nothing is fed.
class InputMeter {
  public:
    static constexpr int kWindowSamples = 1102;  // 50 ms
    static constexpr int kHoldSamples = 22050;   // 1 s
    static constexpr int kQuietSamples = 2205;   // 100 ms

    // Meters a block of samples; loud is above `threshold`. Costs a few operations a sample and
    // allocates nothing.
    void Feed(std::span<const std::int16_t> samples, std::int32_t threshold);

    // The highest sample level over the last kWindowSamples samples fed, 0..337.
    std::int32_t Level() const;
    // The highest Level of the last second, held for a second.
    std::int32_t Peak() const { return peak_; }
    // The level of the last sample, as the race meter's.
    std::int32_t LastLevel() const { return lastLevel_; }
    // Loud samples and sounds since the count was reset.
    std::int64_t LoudSamples() const { return loudSamples_; }
    std::int32_t Sounds() const { return sounds_; }
    // Changes with every block fed and every reset, so a view redraws only when there is something new.
    std::uint64_t Generation() const { return generation_; }

    // The count of sounds (and of loud samples) starts again from zero.
    void ResetCount();
    // Everything heard is forgotten: another input, or none.
    void Clear();

  private:
    void CountSounds(std::span<const std::int16_t> samples, LoudBounds bounds);

    // The last kWindowSamples samples as they came (their loudest is the lowest or the highest); a
    // fresh meter has heard only the quietest.
    std::array<std::int16_t, kWindowSamples> window_ = QuietWindow();
    std::size_t next_ = 0;
    std::int32_t peak_ = 0;
    std::int64_t sincePeak_ = 0;
    std::int32_t lastLevel_ = 0;
    std::int64_t loudSamples_ = 0;
    std::int32_t sounds_ = 0;
    // Samples since the last loud one; a fresh meter has heard nothing for long.
    std::int64_t quiet_ = kQuietSamples;
    std::uint64_t generation_ = 0;

    static constexpr std::array<std::int16_t, kWindowSamples> QuietWindow() {
        std::array<std::int16_t, kWindowSamples> quiet{};
        quiet.fill(kQuietestSample);
        return quiet;
    }
};

}  // namespace korvane::audio
