#include "audio/FileCaptureDevice.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "audio/CompletionGate.h"
#include "ui/Error.h"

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
class Decoder {
  public:
    // Throws the reason, in words for the operator, when the file cannot be read.
    Decoder(const std::string& path, int rate, std::int64_t skip) {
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
        // Continuing after a close: the input frame that the output sample corresponds to.
        if (skip > 0) {
            const auto frame = static_cast<sf_count_t>(!resampler_ ? skip : std::llround(skip / ratio_));
            if (sf_seek(file_, std::min<sf_count_t>(frame, info.frames), SEEK_SET) < 0) finished_ = true;
        }
    }
    ~Decoder() {
        if (resampler_) soxr_delete(resampler_);
        sf_close(file_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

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
        const sf_count_t n = inputDone_ ? 0 : sf_readf_float(file_, frames_.data(), blockFrames_);
        if (n <= 0) inputDone_ = true;
        for (sf_count_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < channels_; ++c) sum += frames_[static_cast<std::size_t>(i * channels_ + c)];
            mono_[static_cast<std::size_t>(i)] = sum / static_cast<float>(channels_);
        }
        if (!resampler_) {
            for (sf_count_t i = 0; i < n; ++i) fifo_.push_back(ToSample(mono_[static_cast<std::size_t>(i)]));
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
    std::vector<float> frames_;
    std::vector<float> mono_;
    std::vector<float> resampled_;
    std::vector<std::int16_t> fifo_;
    std::size_t pos_ = 0;
};

}  // namespace

struct FileCaptureDevice::Impl {
    Impl(ui::EventLoop& l, std::string p) : loop(l), gate(l), path(std::move(p)) {}

    ui::EventLoop& loop;
    CompletionGate gate;
    std::string path;
    std::unique_ptr<Decoder> decoder;
    int rate = 22050;
    // Samples of the recording that reached the form: where the next Open continues.
    std::int64_t delivered = 0;
    bool ended = false;
    bool endPosted = false;
    bool started = false;
    std::span<std::int16_t> queued;
    ui::Nanos startTime{0};
    std::int64_t paced = 0;

    void Deliver() {
        if (!started || queued.empty() || !decoder) return;
        const std::size_t got = decoder->Read(queued);
        std::fill(queued.begin() + static_cast<std::ptrdiff_t>(got), queued.end(), std::int16_t{0});
        const bool carriesEnd = !endPosted && decoder->AtEnd();
        endPosted = endPosted || carriesEnd;
        paced += static_cast<std::int64_t>(queued.size());
        gate.PostAt(startTime + SamplesDuration(paced, rate), std::exchange(queued, {}),
                    [this, got, carriesEnd] {
                        delivered += static_cast<std::int64_t>(got);
                        if (carriesEnd) ended = true;
                    });
    }
};

FileCaptureDevice::FileCaptureDevice(ui::EventLoop& loop, std::string path)
    : impl_(std::make_unique<Impl>(loop, std::move(path))) {}

FileCaptureDevice::~FileCaptureDevice() {
    Close();
}

void FileCaptureDevice::Open(const CaptureFormat& format, Completion onFilled) {
    Close();
    Impl& d = *impl_;
    const auto fail = [&](const std::string& reason) {
        throw Error("Нет звукового входа «" + d.path + "»: " + reason);
    };
    if (format.bitsPerSample != 16 || format.channels != 1 || format.sampleRate <= 0)
        fail("формат записи не поддерживается");
    try {
        d.decoder = std::make_unique<Decoder>(d.path, format.sampleRate, d.delivered);
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    d.rate = format.sampleRate;
    d.endPosted = d.ended;
    d.gate.Arm(std::move(onFilled));
}

void FileCaptureDevice::AddBuffer(std::span<std::int16_t> buffer) {
    impl_->queued = buffer;
    impl_->Deliver();
}

void FileCaptureDevice::Start() {
    Impl& d = *impl_;
    d.started = true;
    d.startTime = d.loop.Now();
    d.paced = 0;
    d.Deliver();
}

void FileCaptureDevice::Reset() {
    Impl& d = *impl_;
    d.started = false;
    d.queued = {};
    // A buffer filled but withdrawn never reached the form: the next Open reads its samples again.
    d.gate.Withdraw();
    d.endPosted = d.ended;
}

void FileCaptureDevice::Close() {
    Reset();
    impl_->decoder.reset();
}

std::string FileCaptureDevice::SourceName() const {
    return impl_->path;
}

bool FileCaptureDevice::Ended() const {
    return impl_->ended;
}

std::int64_t FileCaptureDevice::SamplesDelivered() const {
    return impl_->delivered;
}

}  // namespace korvane::audio
