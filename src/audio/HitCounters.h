#pragma once

#include <cstdint>
#include <span>

namespace korvane {

// What the level meter heard: the level and the last sample of the last buffer, the count of loud
// samples and how much of it the detector has not yet absorbed, and the sound position of the first
// loud sample still pending, for the exact time of the pass it yields.
class HitCounters {
  public:
    HitCounters() = default;
    // Counts on from a count already reached, with nothing pending.
    explicit HitCounters(std::int32_t hitCount) : hitCount_(hitCount), hitSeen_(hitCount) {}

    // Meters one buffer: a sample whose level is above `threshold` is loud. The level and the last
    // sample become those of the buffer's last sample; an empty buffer leaves them as they are.
    void Meter(std::span<const std::int16_t> samples, std::int32_t threshold);

    // Counts `count` samples of silence that no buffer brought: the time before an input's first sound.
    void AddSilence(std::int64_t count);

    std::int32_t Level() const { return level_; }
    std::int16_t LastSample() const { return lastSample_; }
    // Loud samples metered; it may wrap, since it only ever meets an equality test.
    std::int32_t HitCount() const { return hitCount_; }

    // Loud samples have been metered since the last Absorb.
    bool Pending() const { return hitSeen_ != hitCount_; }
    // What is pending is dealt with: by a pass, the dead time, the filter, an arming or an autostart.
    void Absorb() { hitSeen_ = hitCount_; }
    // An arming: the level of a buffer metered before it is not sound heard since.
    void ClearLevel() { level_ = 0; }
    // A reset of the race: no count, nothing pending, a quiet level. The sound position stays for the
    // next Start, which counts it afresh.
    void Reset();

    // Samples metered since the ride's first Start.
    std::int64_t RideSample() const { return rideSample_; }
    // The position of the first loud sample metered since the last Absorb.
    std::int64_t FirstHitSample() const { return firstHitSample_; }
    // A fresh Start: positions count from here. A hit still pending from before the Start (Autostart
    // armed) keeps its true moment, which then lies before the ride's start.
    void StartRide();
    // A restored ride goes on from the position its journal recorded.
    void RestorePosition(std::int64_t rideSample);

  private:
    std::int32_t level_ = 0;
    std::int16_t lastSample_ = 0;
    std::int32_t hitCount_ = 0;
    std::int32_t hitSeen_ = 0;
    std::int64_t rideSample_ = 0;
    std::int64_t firstHitSample_ = 0;
};

}  // namespace korvane
