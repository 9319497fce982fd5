#include "store/RideRecorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "io/SystemErrorText.h"

namespace korvane {

namespace {

constexpr std::size_t kWriteChunk = 8192;

}  // namespace

// The file as the encoder sees it: what the disk took, then what it refused so far, kept in memory in
// order so the stream stays whole. The encoder only ever appends, besides rewriting its header at the
// end, which lies on the disk by then.
struct RecordingSink {
    int fd = -1;
    std::uint64_t flushed = 0;  // bytes on the disk, from the start of the file
    std::string pending;        // bytes after them, waiting for the disk
    std::uint64_t pos = 0;
    int error = 0;               // the last refusal of the disk, 0 once everything is down
    std::function<int()> fault;  // for tests: a refusal to meet instead of the disk's

    std::uint64_t End() const { return flushed + pending.size(); }

    // Puts down what waits; the error of the disk, or 0.
    int Flush() {
        std::size_t done = 0;
        error = fault ? fault() : 0;
        while (error == 0 && done < pending.size()) {
            const ssize_t n = ::pwrite(fd, pending.data() + done, pending.size() - done,
                                       static_cast<off_t>(flushed + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        pending.erase(0, done);
        flushed += done;
        return error;
    }

    sf_count_t Write(const char* bytes, std::size_t count) {
        std::size_t done = 0;
        // A rewrite of what is on the disk already goes straight down.
        while (done < count && pos + done < flushed) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(count - done, flushed - pos - done));
            const ssize_t put = ::pwrite(fd, bytes + done, n, static_cast<off_t>(pos + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error = put < 0 ? errno : EIO;
                pos += done;
                return static_cast<sf_count_t>(done);
            }
            done += static_cast<std::size_t>(put);
        }
        const std::uint64_t at = pos + done;
        if (at > End()) pending.resize(static_cast<std::size_t>(at - flushed), '\0');
        const std::size_t offset = static_cast<std::size_t>(at - flushed);
        const std::size_t over = std::min(count - done, pending.size() - offset);
        std::copy_n(bytes + done, over, pending.begin() + static_cast<std::ptrdiff_t>(offset));
        pending.append(bytes + done + over, count - done - over);
        pos += count;
        return static_cast<sf_count_t>(count);
    }

    sf_count_t Read(char* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count && pos < flushed) {
            const ssize_t got =
                ::pread(fd, bytes + done,
                        static_cast<std::size_t>(std::min<std::uint64_t>(count - done, flushed - pos)),
                        static_cast<off_t>(pos));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return static_cast<sf_count_t>(done);
            done += static_cast<std::size_t>(got);
            pos += static_cast<std::uint64_t>(got);
        }
        if (done < count && pos >= flushed && pos < End()) {
            const std::size_t offset = static_cast<std::size_t>(pos - flushed);
            const std::size_t n = std::min(count - done, pending.size() - offset);
            std::copy_n(pending.data() + offset, n, bytes + done);
            done += n;
            pos += n;
        }
        return static_cast<sf_count_t>(done);
    }
};

namespace {

RecordingSink& SinkOf(void* user) {
    return *static_cast<RecordingSink*>(user);
}

SF_VIRTUAL_IO SinkIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) { return static_cast<sf_count_t>(SinkOf(user).End()); };
    io.seek = [](sf_count_t offset, int whence, void* user) {
        RecordingSink& sink = SinkOf(user);
        const auto base = whence == SEEK_CUR   ? static_cast<sf_count_t>(sink.pos)
                          : whence == SEEK_END ? static_cast<sf_count_t>(sink.End())
                                               : sf_count_t{0};
        sink.pos = static_cast<std::uint64_t>(std::max<sf_count_t>(0, base + offset));
        return static_cast<sf_count_t>(sink.pos);
    };
    io.read = [](void* bytes, sf_count_t count, void* user) {
        return SinkOf(user).Read(static_cast<char*>(bytes), static_cast<std::size_t>(count));
    };
    io.write = [](const void* bytes, sf_count_t count, void* user) {
        return SinkOf(user).Write(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    };
    io.tell = [](void* user) { return static_cast<sf_count_t>(SinkOf(user).pos); };
    return io;
}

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
    auto sink = std::make_shared<RecordingSink>();
    sink->fd = fd;
    sink->fault = writeFault_;
    SF_VIRTUAL_IO io = SinkIo();
    errno = 0;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, sink.get());
    const int openError = file == nullptr ? errno : sink->Flush();
    if (file == nullptr || openError != 0) {
        if (file != nullptr) sf_close(file);
        ::close(fd);
        Fail(OpenFailure(path,
                         openError != 0 ? SystemErrorText(openError) : std::string(sf_strerror(nullptr))));
        return false;
    }
    // The fastest encoding: a ride's sound is mostly silence, which every level packs about as well, and
    // on a laptop on battery the encoder was the costliest part of a ride after the window's painting.
    // Its blocks are also the smallest (1152 samples), so a crash loses less of what was encoded.
    double level = 0.0;
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
    ring_.assign(std::max<std::size_t>(queueSamples, 1), 0);
    flushAt_ = std::min(kFlushSamples, ring_.size());
    thread_ = std::thread([this, file, sink] { Writer(file, *sink); });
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

void RideRecorder::Writer(void* handle, RecordingSink& sink) {
    SNDFILE* file = static_cast<SNDFILE*>(handle);
    std::vector<std::int16_t> chunk(kWriteChunk);
    bool ok = true;
    // Whether what was waiting when the writer last woke is all written.
    bool drained = true;
    // Sound that arrived while the encoded bytes waiting for the disk were over their bound: it is
    // gone, and goes down as silence once the disk takes the rest, so later samples keep their place.
    std::uint64_t lost = 0;
    const auto encode = [&](std::size_t n) {
        errno = 0;
        const sf_count_t put = sf_write_short(file, chunk.data(), static_cast<sf_count_t>(n));
        if (put != static_cast<sf_count_t>(n)) {
            Fail(WriteFailure(sink.error != 0 ? sink.error : errno, sf_strerror(file)));
            ok = false;
            return;
        }
        written_ += n;
    };
    // Whatever the disk takes of what waits; a refusal other than a full disk stops the recording.
    const auto flush = [&] {
        const int error = sink.pending.empty() ? 0 : sink.Flush();
        if (error != 0 && !IsDiskFull(error)) {
            Fail(WriteFailure(error, std::string()));
            ok = false;
        }
        losing_ = error != 0 || lost > 0;
    };
    const std::vector<std::int16_t> zeros(kWriteChunk, 0);
    // Once the disk took what waited, the lost sound goes down as silence, as much as the bound allows.
    const auto catchUpLost = [&] {
        while (ok && lost > 0 && sink.pending.size() <= maxPendingBytes_) {
            const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(lost, kWriteChunk));
            std::copy_n(zeros.begin(), k, chunk.begin());
            encode(k);
            lost -= k;
            flush();
        }
    };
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
        flush();
        catchUpLost();
        if (n == 0 || !ok) continue;
        if (beforeWrite_) beforeWrite_();
        if (sink.pending.size() > maxPendingBytes_) {
            lost += n;
            dropped_ += n;
            losing_ = true;
            continue;
        }
        if (silence) std::fill_n(chunk.data(), n, std::int16_t{0});
        if (ok) encode(n);
        // What the encoder put out goes down at once: a crash loses only the block it holds.
        if (ok) flush();
    }
    // What was lost at the end still goes down as silence: the file is as long as the capture.
    while (ok && lost > 0) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(lost, kWriteChunk));
        std::copy_n(zeros.begin(), k, chunk.begin());
        encode(k);
        lost -= k;
    }
    errno = 0;
    // Closing writes the last encoded block and the stream's length into the header; the file is saved
    // only once the disk holds all of it and the descriptor closed without an error.
    const bool closed = sf_close(file) == 0;
    int error = closed ? sink.Flush() : (sink.error != 0 ? sink.error : errno);
    if (error == 0 && ::fsync(sink.fd) != 0) error = errno;
    if (::close(sink.fd) != 0 && error == 0) error = errno;
    if ((!closed || error != 0) && ok) Fail(WriteFailure(error, "ошибка записи файла"));
    losing_ = false;
    // A stream without a single sample is no file a reader accepts; a run that captured nothing
    // leaves nothing behind.
    std::error_code ec;
    if (written_ == 0 && std::filesystem::is_regular_file(path_, ec)) std::filesystem::remove(path_, ec);
    done_ = true;
}

}  // namespace korvane
