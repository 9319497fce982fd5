#include "results/PassDetector.h"

#include "audio/LevelMeter.h"

namespace korvane {

bool QuietReading(std::int32_t level, std::int16_t sample) {
    const std::int32_t quotient = SampleQuotient(sample);
    return (level >= 0 && level <= 3) || (quotient >= -3 && quotient <= 3);
}

PassDetector::Verdict PassDetector::OnTick(HitCounters& heard, const Settings& settings) {
    Verdict verdict{heard.Pending(), false};

    // Whatever arrives during the dead time is absorbed, also at the tick at which it runs out.
    if (deadLeft_ != 0) {
        --deadLeft_;
        heard.Absorb();
    }

    if (heard.Pending() && deadLeft_ == 0 && !filterBlock_) {
        verdict.stamped = true;
        heard.Absorb();
        deadLeft_ = settings.deadTicks;
    }

    // The filter decides for the next tick from the level read at this one's predecessor: a quiet
    // reading lifts the block and throws away what the loud sound has left pending.
    if (settings.lengthFilter) {
        if (!QuietReading(prevLevel_, prevSample_)) {
            filterBlock_ = true;
        } else {
            filterBlock_ = false;
            heard.Absorb();
        }
        prevLevel_ = heard.Level();
        prevSample_ = heard.LastSample();
    } else {
        filterBlock_ = false;
    }
    return verdict;
}

}  // namespace korvane
