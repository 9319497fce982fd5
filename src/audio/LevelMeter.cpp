#include "audio/LevelMeter.h"

#include <algorithm>

namespace korvane {

namespace {

LoudBounds BoundsFor(std::int32_t threshold) {
    // The quotient never falls as the sample rises: the first sample at or above the rest point whose
    // level passes the threshold, and the last one below it.
    std::int32_t lo = kQuietestSample;
    // One past the largest sample: if none on this side is loud, the search ends here and `high`
    // becomes 32767, which no sample exceeds.
    std::int32_t hi = 32768;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (SampleLevel(static_cast<std::int16_t>(mid)) > threshold) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    const std::int32_t high = lo - 1;
    lo = -32769;
    hi = kQuietestSample;
    while (lo < hi) {
        // Rounded up because `lo = mid` keeps the middle: with lo = 4 and hi = 5, rounding down
        // would give 4 again and never end.
        const std::int32_t mid = lo + (hi - lo + 1) / 2;
        if (SampleLevel(static_cast<std::int16_t>(mid)) > threshold) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return {lo + 1, high};
}

// Sixteen at a time: loops of a fixed count, which the compiler turns into vector instructions.
constexpr std::size_t kLanes = 16;

}  // namespace

LoudBounds LoudBoundsFor(std::int32_t threshold) {
    // One pair per thread needs no lock. The initial threshold and bounds both stand for -1, so
    // they agree from the first call.
    thread_local std::int32_t cachedThreshold = -1;
    thread_local LoudBounds cached = BoundsFor(-1);
    if (threshold != cachedThreshold) {
        cached = BoundsFor(threshold);
        cachedThreshold = threshold;
    }
    return cached;
}

std::uint32_t CountLoud(std::span<const std::int16_t> samples, LoudBounds bounds) {
    const std::int16_t low16 = static_cast<std::int16_t>(std::max(bounds.low, -32768));
    const std::int16_t high16 = static_cast<std::int16_t>(bounds.high);
    std::uint32_t loud = 0;
    std::size_t i = 0;
    // One counter a lane, added across only at the end of a run: a sum across the lanes inside the
    // loop in 16 bits was vectorised wrongly by GCC 12 at -O3, and this shape is faster at -O2 too. A
    // run stops before a lane's 16-bit counter could overflow.
    constexpr std::size_t kBlocksPerRun = 65535;
    while (i + kLanes <= samples.size()) {
        std::uint16_t counts[kLanes] = {};
        const std::size_t blocks = std::min((samples.size() - i) / kLanes, kBlocksPerRun);
        for (std::size_t block = 0; block < blocks; ++block, i += kLanes) {
            for (std::size_t j = 0; j < kLanes; ++j)
                counts[j] = static_cast<std::uint16_t>(counts[j] +
                                                       (samples[i + j] < low16 || samples[i + j] > high16));
        }
        for (const std::uint16_t count : counts) loud += count;
    }
    for (; i < samples.size(); ++i) loud += static_cast<std::uint32_t>(bounds.Loud(samples[i]));
    return loud;
}

// `samples` must not be empty, since front() is read first.
SampleRange RangeOf(std::span<const std::int16_t> samples) {
    std::int16_t lowest = samples.front();
    std::int16_t highest = samples.front();
    std::size_t i = 0;
    if (samples.size() >= kLanes) {
        std::int16_t lows[kLanes];
        std::int16_t highs[kLanes];
        std::copy_n(samples.begin(), kLanes, lows);
        std::copy_n(samples.begin(), kLanes, highs);
        for (i = kLanes; i + kLanes <= samples.size(); i += kLanes) {
            for (std::size_t j = 0; j < kLanes; ++j) {
                lows[j] = std::min(lows[j], samples[i + j]);
                highs[j] = std::max(highs[j], samples[i + j]);
            }
        }
        lowest = *std::min_element(lows, lows + kLanes);
        highest = *std::max_element(highs, highs + kLanes);
    }
    // Takes what the groups left: of 40 samples the last 8, and of fewer than 16 all.
    for (; i < samples.size(); ++i) {
        lowest = std::min(lowest, samples[i]);
        highest = std::max(highest, samples[i]);
    }
    return {lowest, highest};
}

}  // namespace korvane
