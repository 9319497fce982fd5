#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/JournalContents.h"

namespace korvane {

// The settings a recording is re-timed with: those of the window's controls.
struct RetimeSettings {
    std::string rideMinutes = "60";
    int buffer = 0;
    int sensitivity = 8;
    int delay = 10;
    bool filter = false;
    // Autostart armed at the recording's first sample instead of Start pressed.
    bool autostart = false;
    // The journal's passes of the recorded ride, with how much sound had come at each: with Start
    // pressed, the sound comes as it came to the ride, each buffer just before the detector tick at
    // which the ride had it, so the ride's own settings stamp each pass at the ride's own tick. Empty:
    // at the recording's own pace.
    std::vector<JournalContents::HeardPass> heard;
    // With Autostart: the samples of the recording before the ride's Start, the sound that set it off.
    std::int64_t autostartLead = 0;

    bool operator==(const RetimeSettings&) const = default;
};

}  // namespace korvane
