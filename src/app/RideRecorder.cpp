#include "app/RideRecorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "io/SystemErrorText.h"

namespace korvane {

namespace {

constexpr std::size_t kWriteChunk = 8192;

std::string WriteFailure(int error, const std::string& libraryText) {
    if (IsDiskFull(error)) return "Диск заполнен: запись звука заезда остановлена. Хронометраж продолжается.";
    const std::string reason = error != 0 ? SystemErrorText(error) : libraryText;
    return "Запись звука заезда остановлена: " + reason + ". Хронометраж продолжается.";
}

std::string OpenFailure(const std::filesystem::path& path, const std::string& reason) {
    return "Не удалось начать запись звука заезда «" + path.string() + "»: " + reason +
           ". Хронометраж продолжается без записи.";
}

}  // namespace

RideRecorder::~RideRecorder() {
    Close();
}

bool RideRecorder::Open(const std::filesystem::path& path, std::size_t queueSamples) {
    Close();
    // A new file only: never through a link planted at its name, never over a file already there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        path_ = path;
        Fail(OpenFailure(
            path, error == EEXIST ? "под этим именем уже есть файл или ссылка" : SystemErrorText(error)));
        return false;
    }
    if (RecordInto(fd, path, queueSamples)) return true;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return false;
}

bool RideRecorder::RecordInto(int fd, const std::filesystem::path& path, std::size_t queueSamples) {
    Close();
    path_ = path;
    head_ = size_ = 0;
    gap_ = 0;
    finishing_ = failed_ = false;
    done_ = false;
    written_ = dropped_ = wakes_ = 0;
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    errno = 0;
    // The descriptor stays ours to close, whatever the library does on a failure.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        Fail(OpenFailure(path, error != 0 ? SystemErrorText(error) : std::string(sf_strerror(nullptr))));
        return false;
    }
    // The fastest encoding: a ride's sound is mostly silence, which every level packs about as well, and
    // on a laptop on battery the encoder was the costliest part of a ride after the window's painting.
    // Its blocks are also the smallest (1152 samples), so a crash loses less of what was encoded.
    double level = 0.0;
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
    ring_.assign(std::max<std::size_t>(queueSamples, 1), 0);
    flushAt_ = std::min(kFlushSamples, ring_.size());
    thread_ = std::thread([this, file, fd] { Writer(file, fd); });
    return true;
}

void RideRecorder::Push(std::span<const std::int16_t> samples) {
    Queue(samples.data(), samples.size());
}

void RideRecorder::PushSilence(std::size_t count) {
    Queue(nullptr, count);
}

void RideRecorder::Queue(const std::int16_t* samples, std::size_t count) {
    if (count == 0) return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || finishing_ || failed_) return;
        const std::uint64_t waiting = size_ + gap_;
        // Once sound was dropped, new sound waits behind the silence that replaces it, which the
        // writer can put down only when the queue has drained.
        if (gap_ > 0 || size_ + count > ring_.size()) {
            gap_ += count;
            dropped_ += count;
        } else {
            std::size_t tail = (head_ + size_) % ring_.size();
            std::size_t done = 0;
            while (done < count) {
                const std::size_t n = std::min(count - done, ring_.size() - tail);
                if (samples) {
                    std::copy_n(samples + done, n, ring_.data() + tail);
                } else {
                    std::fill_n(ring_.data() + tail, n, std::int16_t{0});
                }
                done += n;
                tail = (tail + n) % ring_.size();
            }
            size_ += count;
        }
        // The writer is woken once as the waiting sound reaches its mark, not for every block.
        wake = waiting < flushAt_ && size_ + gap_ >= flushAt_;
    }
    if (wake) wake_.notify_one();
}

void RideRecorder::Finish() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        finishing_ = true;
    }
    wake_.notify_one();
}

void RideRecorder::Close() {
    Finish();
    if (thread_.joinable()) thread_.join();
}

std::optional<std::string> RideRecorder::TakeProblem() {
    std::lock_guard lock(mutex_);
    std::optional<std::string> p = std::move(problem_);
    problem_.reset();
    return p;
}

void RideRecorder::Fail(std::string message) {
    std::lock_guard lock(mutex_);
    failed_ = true;
    if (!problemFlag_) problem_ = std::move(message);
    problemFlag_ = true;
}

void RideRecorder::Writer(void* handle, int fd) {
    SNDFILE* file = static_cast<SNDFILE*>(handle);
    std::vector<std::int16_t> chunk(kWriteChunk);
    bool ok = true;
    // Whether what was waiting when the writer last woke is all written.
    bool drained = true;
    while (ok) {
        std::size_t n = 0;
        bool silence = false;
        {
            std::unique_lock lock(mutex_);
            if (drained) {
                wake_.wait_for(lock, flushInterval_, [&] { return size_ + gap_ >= flushAt_ || finishing_; });
                ++wakes_;
            }
            if (size_ > 0) {
                n = std::min({size_, chunk.size(), ring_.size() - head_});
                std::copy_n(ring_.data() + head_, n, chunk.data());
                head_ = (head_ + n) % ring_.size();
                size_ -= n;
            } else if (gap_ > 0) {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(gap_, chunk.size()));
                gap_ -= n;
                silence = true;
            } else if (finishing_) {
                break;  // everything is written
            }
            drained = size_ == 0 && gap_ == 0;
        }
        if (n == 0) continue;
        if (silence) std::fill_n(chunk.data(), n, std::int16_t{0});
        if (beforeWrite_) beforeWrite_();
        errno = 0;
        const sf_count_t put = sf_write_short(file, chunk.data(), static_cast<sf_count_t>(n));
        if (put != static_cast<sf_count_t>(n)) {
            const int error = errno;
            Fail(WriteFailure(error, sf_strerror(file)));
            ok = false;
        } else {
            written_ += n;
        }
    }
    errno = 0;
    // Closing writes the last encoded block and the stream's length into the header.
    if (sf_close(file) != 0 && ok) Fail(WriteFailure(errno, "ошибка записи файла"));
    ::close(fd);
    // A stream without a single sample is no file a reader accepts; a run that captured nothing
    // leaves nothing behind.
    std::error_code ec;
    if (written_ == 0 && std::filesystem::is_regular_file(path_, ec)) std::filesystem::remove(path_, ec);
    done_ = true;
}

}  // namespace korvane
