/*
 * Reduces a stream of samples to lowest/highest pairs and answers drawing queries from them.
 * Append fills the finest level, carrying a bin left short from one block to the next; Finish
 * closes that bin and builds coarser levels until one has at most a single bin. Columns then picks
 * one level by the width of a column and merges the bins it touches, so it needs Finish to have
 * run. OfRecording performs the whole sequence for a file.
 */
#include "audio/SoundEnvelope.h"

#include <algorithm>
#include <cmath>

#include "audio/RecordingReader.h"

namespace korvane::audio {

namespace {

// Taking min and max with an empty bin would let its placeholder 0 and -1 leak in: {5, 9} would
// become {0, 9}.
SoundEnvelope::Bin Merge(SoundEnvelope::Bin a, SoundEnvelope::Bin b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.low, b.low), std::max(a.high, b.high)};
}

}  // namespace

void SoundEnvelope::Append(std::span<const std::int16_t> samples) {
    if (levels_.empty()) levels_.emplace_back();
    std::vector<Bin>& base = levels_.front();
    std::size_t i = 0;
    // The bin left open by the last block first, then whole bins straight from the samples.
    while (i < samples.size() && inPartial_ > 0) {
        partial_ = Merge(partial_, {samples[i], samples[i]});
        ++i;
        if (++inPartial_ == kBaseSamples) {
            base.push_back(partial_);
            partial_ = {};
            inPartial_ = 0;
        }
    }
    // Here the open bin is closed or the block is used up, so whole bins start on a multiple of
    // kBaseSamples in the recording.
    for (; i + kBaseSamples <= samples.size(); i += kBaseSamples) {
        std::int16_t low = samples[i];
        std::int16_t high = samples[i];
        for (std::size_t j = 1; j < kBaseSamples; ++j) {
            low = std::min(low, samples[i + j]);
            high = std::max(high, samples[i + j]);
        }
        base.push_back({low, high});
    }
    for (; i < samples.size(); ++i) {
        partial_ = Merge(partial_, {samples[i], samples[i]});
        ++inPartial_;
    }
    samples_ += static_cast<std::int64_t>(samples.size());
}

void SoundEnvelope::Finish() {
    if (levels_.empty()) levels_.emplace_back();
    if (inPartial_ > 0) levels_.front().push_back(partial_);
    partial_ = {};
    inPartial_ = 0;
    // Coarser levels are rebuilt from the finest. With 100 samples the sizes go 7, 2, 1; with
    // none, the single empty level stays.
    levels_.resize(1);
    while (levels_.back().size() > 1) {
        const std::vector<Bin>& fine = levels_.back();
        std::vector<Bin> coarse((fine.size() + kFactor - 1) / kFactor);
        for (std::size_t b = 0; b < fine.size(); ++b)
            coarse[b / kFactor] = Merge(coarse[b / kFactor], fine[b]);
        levels_.push_back(std::move(coarse));
    }
    for (auto& level : levels_) level.shrink_to_fit();
}

SoundEnvelope SoundEnvelope::OfRecording(const std::string& path) {
    RecordingReader reader(path, 22050);
    SoundEnvelope envelope;
    std::vector<std::int16_t> block(std::size_t{1} << 16);
    while (true) {
        const std::size_t got = reader.Read(block);
        envelope.Append(std::span<const std::int16_t>(block.data(), got));
        // A recording that exactly fills its last block takes one more read, which appends
        // nothing.
        if (got < block.size()) break;
    }
    envelope.Finish();
    return envelope;
}

void SoundEnvelope::Columns(double first, double perColumn, std::span<Bin> columns) const {
    std::fill(columns.begin(), columns.end(), Bin{});
    // Written as a negation so that a NaN width is turned away too.
    if (levels_.empty() || levels_.front().empty() || !(perColumn > 0)) return;
    // The coarsest level whose bins are no wider than a column: a column then merges only a few bins.
    std::size_t level = 0;
    std::int64_t width = kBaseSamples;
    // With 100 samples per column, width grows from 16 to 64 and stops, as 256 exceeds 100.
    while (level + 1 < levels_.size() && static_cast<double>(width * kFactor) <= perColumn) {
        ++level;
        width *= kFactor;
    }
    const std::vector<Bin>& bins = levels_[level];
    const auto count = static_cast<std::int64_t>(bins.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const double from = first + static_cast<double>(c) * perColumn;
        const double to = from + perColumn;
        if (to <= 0 || from >= static_cast<double>(samples_)) continue;
        std::int64_t b = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(from)) / width);
        // The end is exclusive: for `to` = 64 at width 16 the last bin is 3, not 4.
        const std::int64_t last = (static_cast<std::int64_t>(std::ceil(to)) - 1) / width;
        const std::int64_t end = std::min(count, std::max(b, last) + 1);
        Bin merged;
        for (; b < end; ++b) merged = Merge(merged, bins[static_cast<std::size_t>(b)]);
        columns[c] = merged;
    }
}

std::size_t SoundEnvelope::Bytes() const {
    std::size_t bytes = 0;
    for (const auto& level : levels_) bytes += level.capacity() * sizeof(Bin);
    return bytes;
}

}  // namespace korvane::audio
