#include "audio/RecordingReader.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvane::audio {

namespace {

// Samples of one read from the file, all channels together: the frames of a read are as many as fit, so
// the memory does not grow with the channel count the header claims.
constexpr sf_count_t kBlockSamples = 16384;

// The rates a recording may have. Outside them the header is taken for damaged: a rate of a few hertz
// would make every block of the file a resampler's output of hundreds of megabytes.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

// libsndfile's float samples are -1 to 1 full scale for every format (integers are scaled on reading,
// floating-point data is as stored): louder is clipped, NaN is silence.
std::int16_t ToSample(float x) {
    if (std::isnan(x)) return 0;
    const float scaled = std::clamp(x * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::lrint(scaled));
}

// Reads a recording as mono 16-bit samples at the capture rate, a block at a time. Every format is read as
// libsndfile's floats and scaled here: a 16-bit file still comes through sample for sample, and a
// floating-point one at its level (libsndfile's own float-to-integer reads do not scale).
// A FLAC recording of the capture's own samples, decoded by a few threads at once, each a stretch of
// its own from where it seeks to, and handed over stretch by stretch in their order: decoding is most
// of what re-timing a long ride costs, and the stretches do not depend on each other. At most a few
// stretches wait decoded, so the memory stays a few megabytes however long the ride. A stretch that
// comes back short (a damaged or cut file) is the last one, as a sequential read would end there.
class ParallelFlac {
  public:
    static constexpr sf_count_t kStretch = sf_count_t{1} << 20;

    ParallelFlac(std::string path, sf_count_t first, sf_count_t frames, unsigned threads)
        : path_(std::move(path)),
          first_(first),
          stretches_((frames - first + kStretch - 1) / kStretch),
          ahead_(static_cast<sf_count_t>(threads) + 1) {
        for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
    }
    ~ParallelFlac() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (auto& w : workers_) w.join();
    }
    ParallelFlac(const ParallelFlac&) = delete;
    ParallelFlac& operator=(const ParallelFlac&) = delete;

    // The next stretch's samples; false past the last.
    bool Next(std::vector<std::int16_t>& out) {
        std::unique_lock lock(mutex_);
        if (next_ >= stretches_) return false;
        changed_.wait(lock, [&] { return done_.count(next_) > 0; });
        out = std::move(done_[next_]);
        done_.erase(next_);
        const bool whole = static_cast<sf_count_t>(out.size()) == kStretch;
        ++next_;
        if (!whole) stretches_ = next_;
        changed_.notify_all();
        return !out.empty();
    }

  private:
    void Work() {
        SF_INFO info{};
        SNDFILE* file = sf_open(path_.c_str(), SFM_READ, &info);
        while (true) {
            sf_count_t k = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock,
                              [&] { return stop_ || (started_ < stretches_ && started_ < next_ + ahead_); });
                if (stop_) break;
                k = started_++;
            }
            std::vector<std::int16_t> samples(static_cast<std::size_t>(kStretch));
            sf_count_t got = 0;
            if (file && sf_seek(file, first_ + k * kStretch, SEEK_SET) >= 0) {
                while (got < kStretch) {
                    const sf_count_t n = sf_readf_short(file, samples.data() + got, kStretch - got);
                    if (n <= 0) break;
                    got += n;
                }
            }
            samples.resize(static_cast<std::size_t>(got));
            {
                std::lock_guard lock(mutex_);
                done_[k] = std::move(samples);
            }
            changed_.notify_all();
        }
        if (file) sf_close(file);
    }

    const std::string path_;
    const sf_count_t first_;
    std::mutex mutex_;
    std::condition_variable changed_;
    sf_count_t stretches_;
    const sf_count_t ahead_;
    sf_count_t started_ = 0;
    sf_count_t next_ = 0;
    bool stop_ = false;
    std::map<sf_count_t, std::vector<std::int16_t>> done_;
    std::vector<std::thread> workers_;
};

class ReaderImpl {
  public:
    // Throws the reason, in words for the operator, when the file cannot be read.
    ReaderImpl(const std::string& path, int rate, std::int64_t skip) {
        SF_INFO info{};
        file_ = sf_open(path.c_str(), SFM_READ, &info);
        if (!file_) throw std::runtime_error(OpenFailure(path));
        channels_ = info.channels;
        inRate_ = info.samplerate;
        if (channels_ < 1 || inRate_ < 1) {
            sf_close(file_);
            throw std::runtime_error("в файле нет звука");
        }
        if (inRate_ < kMinRate || inRate_ > kMaxRate) {
            sf_close(file_);
            throw std::runtime_error("частота записи " + std::to_string(inRate_) +
                                     " Гц не поддерживается: допустимо от " + std::to_string(kMinRate) +
                                     " до " + std::to_string(kMaxRate) + " Гц");
        }
        blockFrames_ = std::max<sf_count_t>(1, kBlockSamples / channels_);
        frames_.resize(static_cast<std::size_t>(blockFrames_ * channels_));
        mono_.resize(static_cast<std::size_t>(blockFrames_));
        if (inRate_ != rate) {
            soxr_error_t error = nullptr;
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            resampler_ = soxr_create(inRate_, rate, 1, &error, &io, &quality, nullptr);
            if (error) {
                sf_close(file_);
                throw std::runtime_error(std::string("не удаётся пересчитать частоту (") + error + ")");
            }
            ratio_ = static_cast<double>(rate) / inRate_;
        }
        // A 16-bit mono file at the capture rate is the capture's own samples: read as they are stored,
        // they are the very values the floats would be scaled back to, without the two conversions.
        asStored_ = channels_ == 1 && !resampler_ && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        // Continuing after a close: the input frame that the output sample corresponds to.
        if (skip > 0) {
            const auto frame = static_cast<sf_count_t>(!resampler_ ? skip : std::llround(skip / ratio_));
            if (sf_seek(file_, std::min<sf_count_t>(frame, info.frames), SEEK_SET) < 0) finished_ = true;
        }
        // A long FLAC recording whose length the file tells is decoded in parallel (see ParallelFlac);
        // one of a few stretches, or one cut short without its length, is read as it comes.
        const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
        const sf_count_t first = std::min<sf_count_t>(std::max<std::int64_t>(skip, 0), info.frames);
        if (asStored_ && !finished_ && threads > 1 && info.seekable &&
            (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC &&
            info.frames - first > 2 * ParallelFlac::kStretch && info.frames < (sf_count_t{1} << 40))
            parallel_ = std::make_unique<ParallelFlac>(path, first, info.frames, threads);
    }
    ~ReaderImpl() {
        if (resampler_) soxr_delete(resampler_);
        sf_close(file_);
    }
    ReaderImpl(const ReaderImpl&) = delete;
    ReaderImpl& operator=(const ReaderImpl&) = delete;

    // Fills `out` from its start; fewer samples only at the end of the recording.
    std::size_t Read(std::span<std::int16_t> out) {
        std::size_t got = 0;
        while (got < out.size()) {
            if (pos_ < fifo_.size()) {
                const std::size_t n = std::min(out.size() - got, fifo_.size() - pos_);
                std::copy_n(fifo_.begin() + static_cast<std::ptrdiff_t>(pos_), n,
                            out.begin() + static_cast<std::ptrdiff_t>(got));
                pos_ += n;
                got += n;
            } else if (finished_) {
                break;
            } else {
                Refill();
            }
        }
        return got;
    }

    // Whether no sample is left.
    bool AtEnd() {
        while (pos_ == fifo_.size() && !finished_) Refill();
        return pos_ == fifo_.size();
    }

  private:
    static std::string OpenFailure(const std::string& path) {
        const int systemError = errno;
        const int code = sf_error(nullptr);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return "файл не найден";
        if (std::filesystem::is_directory(path, ec)) return "это папка, а не файл";
        if (code == SF_ERR_SYSTEM && systemError == EACCES) return "нет доступа к файлу";
        if (std::filesystem::file_size(path, ec) == 0 && !ec) return "файл пуст";
        switch (code) {
            case SF_ERR_UNRECOGNISED_FORMAT:
                return "формат файла не распознан";
            case SF_ERR_UNSUPPORTED_ENCODING:
                return "кодировка звука в файле не поддерживается";
            case SF_ERR_SYSTEM:
                return "файл не читается";
            default:
                return "файл повреждён";
        }
    }

    void Refill() {
        fifo_.clear();
        pos_ = 0;
        if (parallel_) {
            if (inputDone_ || !parallel_->Next(fifo_)) inputDone_ = finished_ = true;
            return;
        }
        if (asStored_) {
            fifo_.resize(static_cast<std::size_t>(blockFrames_));
            const sf_count_t got = inputDone_ ? 0 : sf_readf_short(file_, fifo_.data(), blockFrames_);
            fifo_.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)));
            if (got <= 0) inputDone_ = finished_ = true;
            return;
        }
        const sf_count_t n = inputDone_ ? 0 : sf_readf_float(file_, frames_.data(), blockFrames_);
        if (n <= 0) inputDone_ = true;
        for (sf_count_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < channels_; ++c) sum += frames_[static_cast<std::size_t>(i * channels_ + c)];
            mono_[static_cast<std::size_t>(i)] = sum / static_cast<float>(channels_);
        }
        if (!resampler_) {
            fifo_.resize(static_cast<std::size_t>(std::max<sf_count_t>(n, 0)));
            for (sf_count_t i = 0; i < n; ++i)
                fifo_[static_cast<std::size_t>(i)] = ToSample(mono_[static_cast<std::size_t>(i)]);
            if (inputDone_) finished_ = true;
            return;
        }
        Resample(inputDone_ ? 0 : static_cast<std::size_t>(n));
    }

    // Through the resampler; no input at all flushes what it still holds. The output room is sized from
    // the samples read.
    void Resample(std::size_t count) {
        resampled_.resize(
            static_cast<std::size_t>(static_cast<double>(std::max<std::size_t>(count, 256)) * ratio_) + 256);
        std::size_t offset = 0;
        do {
            std::size_t used = 0;
            std::size_t made = 0;
            soxr_process(resampler_, count > 0 ? mono_.data() + offset : nullptr, count - offset, &used,
                         resampled_.data(), resampled_.size(), &made);
            offset += used;
            for (std::size_t i = 0; i < made; ++i) fifo_.push_back(ToSample(resampled_[i]));
            if (count == 0) {
                if (made == 0) finished_ = true;
                return;
            }
        } while (offset < count);
    }

    SNDFILE* file_ = nullptr;
    soxr_t resampler_ = nullptr;
    int channels_ = 1;
    int inRate_ = 0;
    double ratio_ = 1.0;
    sf_count_t blockFrames_ = 1;
    bool inputDone_ = false;
    bool finished_ = false;
    bool asStored_ = false;
    std::unique_ptr<ParallelFlac> parallel_;
    std::vector<float> frames_;
    std::vector<float> mono_;
    std::vector<float> resampled_;
    std::vector<std::int16_t> fifo_;
    std::size_t pos_ = 0;
};

}  // namespace

struct RecordingReader::Impl : ReaderImpl {
    using ReaderImpl::ReaderImpl;
};

RecordingReader::RecordingReader(const std::string& path, int rate, std::int64_t skip)
    : impl_(std::make_unique<Impl>(path, rate, skip)) {}

RecordingReader::~RecordingReader() = default;

std::size_t RecordingReader::Read(std::span<std::int16_t> out) {
    return impl_->Read(out);
}

bool RecordingReader::AtEnd() {
    return impl_->AtEnd();
}

}  // namespace korvane::audio
