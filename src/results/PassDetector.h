#pragma once

#include <cstdint>

#include "audio/HitCounters.h"

namespace korvane {

// Decides, once per detector tick, from what the meter heard whether a pass is stamped and what the two
// lamps show. Owns the dead time still to run after a pass and the signal-length filter: its block and
// the reading it decides from.
class PassDetector {
  public:
    struct Settings {
        std::int32_t deadTicks;  // the dead time after a pass, in detector ticks
        bool lengthFilter;
    };
    struct Verdict {
        bool heard;    // the signal lamp: hits were pending at this tick
        bool stamped;  // the pass lamp: stamp a pass now
    };

    // Absorbs in `heard` whatever this tick deals with.
    Verdict OnTick(HitCounters& heard, const Settings& settings);
    // The sound that started an autostart is no pass: what it still sends is absorbed for `ticks` ticks.
    void StartDeadTime(std::int32_t ticks) { deadLeft_ = ticks; }
    // Detector ticks of dead time still to run; a Stop and a reset leave it standing.
    std::int32_t DeadLeft() const { return deadLeft_; }
    // Whether the signal-length filter blocks the next tick's pass.
    bool Blocked() const { return filterBlock_; }

  private:
    std::int32_t deadLeft_ = 0;
    bool filterBlock_ = false;
    // The level and the last sample the filter read at its previous tick.
    std::int32_t prevLevel_ = 0;
    std::int16_t prevSample_ = 0;
};

// The filter's reading is quiet near either place an input rests: +900, from which the level is
// measured, or 0, where a sound card's input rests (within about 350 of it).
bool QuietReading(std::int32_t level, std::int16_t sample);

}  // namespace korvane
