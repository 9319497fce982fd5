#include "audio/RecordingReader.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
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
