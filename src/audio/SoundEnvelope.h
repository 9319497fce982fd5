#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvane::audio {

// A recording's sound drawn small: the lowest and highest sample of every stretch of kBaseSamples, and
// of every kFactor such stretches again and again, so that any view of it, from the whole ride to a
// single buffer, is read from at most a few bins per pixel column. Only the bins are kept, never the
// samples: a quarter of the recording's bytes, and a third of that again for the coarser levels.
class SoundEnvelope {
  public:
    static constexpr std::int64_t kBaseSamples = 16;
    static constexpr std::int64_t kFactor = 4;

    struct Bin {
        std::int16_t low = 0;
        std::int16_t high = -1;
        // A bin with no sample (beyond the recording) has low above high.
        bool Empty() const { return low > high; }
        bool operator==(const Bin&) const = default;
    };

    // The samples in their order, in blocks of any size; Finish after the last.
    void Append(std::span<const std::int16_t> samples);
    void Finish();

    // Reads a whole recording (as the capture hears it, 22050 Hz mono). Throws std::runtime_error with
    // the reason in the operator's words.
    static SoundEnvelope OfRecording(const std::string& path);

    std::int64_t Samples() const { return samples_; }
    // The lowest and highest sample of each of the columns, column c covering the samples from
    // first + c * perColumn to first + (c + 1) * perColumn (at least the bin that holds its start).
    void Columns(double first, double perColumn, std::span<Bin> columns) const;
    // The memory the bins hold.
    std::size_t Bytes() const;
    // Levels of detail, the finest first.
    std::size_t Levels() const { return levels_.size(); }

  private:
    std::vector<std::vector<Bin>> levels_;
    std::int64_t samples_ = 0;
    Bin partial_;
    std::int64_t inPartial_ = 0;
};

}  // namespace korvane::audio
