#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace korvane::audio {

// Reads a recording as mono 16-bit samples at a given rate, a block at a time: any file libsndfile
// reads at 1000 to 768000 samples per second, mixed to mono and resampled when its rate differs (a
// 16-bit mono file at the rate comes through sample for sample, a floating-point one at its level).
class RecordingReader {
  public:
    // Starts `skip` samples (at `rate`) into the recording. Throws std::runtime_error with the reason,
    // in words for the operator, when the file cannot be read.
    RecordingReader(const std::string& path, int rate, std::int64_t skip = 0);
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // Fills `out` from its start; fewer samples only at the end of the recording.
    std::size_t Read(std::span<std::int16_t> out);
    // Whether no sample is left.
    bool AtEnd();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::audio
