#pragma once

#include <cstdint>
#include <optional>

#include "ui/Clock.h"

namespace korvane {

// Where the first sound of a capture opened by a Start goes in the ride's sound (its recording and its
// sound positions), so that the ride's sound keeps pace with the race time from the Start on. Until its
// first buffer the input delivers nothing: that time is silence of the ride. A server that first hands
// over what it held from before the Start delivers faster than the sound goes: that is no sound of the
// ride. Each buffer is placed at the race time it came in; only the first half second of sound is
// watched so, since a sound card's clock may run a little ahead of the computer's later on.
class SoundStart {
  public:
    // What becomes of a buffer that came in.
    struct Placed {
        // Sound from before the Start: neither heard nor recorded.
        bool beforeStart = false;
        // Samples of silence that come before it.
        std::int64_t silence = 0;
    };

    // A Start opened the capture at `at`.
    void Begin(ui::Nanos at);
    // Nothing more is watched (a Stop, or a capture that Autostart opened before the Start).
    void End() { from_.reset(); }
    bool Watching() const { return from_.has_value(); }

    // A buffer of `samples` came in at `now`.
    Placed Buffer(ui::Nanos now, std::int64_t samples);

  private:
    std::optional<ui::Nanos> from_;
    // The ride's sound placed so far, silence included, and where its first buffer ended.
    std::int64_t placed_ = 0;
    std::int64_t firstEnd_ = 0;
};

}  // namespace korvane
