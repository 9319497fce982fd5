#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace korvane {

// The recording file with the bytes the disk has not taken yet (app/RideRecorder.cpp).
struct RecordingSink;

// Writes what the capture delivers to a FLAC file (16-bit, 22050 Hz, mono). The loop thread only copies
// each block into a bounded queue; a writer thread of its own encodes and writes it, so a slow or
// stalled disk never holds up the loop. A queue that overflows (the disk stalled for longer than the
// queue holds) drops the new sound and writes as much silence in its place, so every later sample
// keeps its position in the file. The writer wakes when a tenth of a second of sound is waiting, or a
// tenth of a second after it last woke, not for every block: a crash loses at most what was waiting, a
// tenth of a second of sound (besides the block the encoder holds, 1152 samples). A full disk does not
// stop it: the encoded bytes the disk refuses wait in memory (up to kMaxPendingBytes), sound beyond that
// is lost and goes down as silence once the disk takes the rest, so sample n of the file is still
// n / 22050 s into the capture; Losing tells meanwhile. When the disk fails otherwise (an I/O error, a
// file too large), the recording stops and TakeProblem gives the message for the operator; nothing else
// is affected.
class RideRecorder {
  public:
    static constexpr std::size_t kDefaultQueueSamples = 22050 * 20;
    // What the writer lets wait before it wakes, in sound and in time.
    static constexpr std::size_t kFlushSamples = 22050 / 10;
    static constexpr std::chrono::milliseconds kFlushInterval{100};
    // Encoded sound kept for a full disk: about a minute of noise, hours of a quiet line.
    static constexpr std::size_t kMaxPendingBytes = std::size_t{4} << 20;

    RideRecorder() = default;
    RideRecorder(const RideRecorder&) = delete;
    RideRecorder& operator=(const RideRecorder&) = delete;
    // Waits for the writer and finishes the file.
    ~RideRecorder();

    // Creates the file (a new one: never over a file or through a link already at its name) and starts
    // the writer. On failure the message is ready in TakeProblem.
    bool Open(const std::filesystem::path& path, std::size_t queueSamples = kDefaultQueueSamples);
    // Records into a descriptor opened for writing elsewhere (a device that is always full, in a test),
    // which the recorder closes; `path` names it in messages.
    bool RecordInto(int fd, const std::filesystem::path& path,
                    std::size_t queueSamples = kDefaultQueueSamples);
    // From the loop thread: takes a copy of the block. Never waits for the disk.
    void Push(std::span<const std::int16_t> samples);
    // The same for `count` samples of silence: the time before the input's first sound.
    void PushSilence(std::size_t count);
    // Asks the writer to write what is queued and finish the file, without waiting for it.
    void Finish();
    // Finish, then wait until the file is complete.
    void Close();
    // True once a Finish has run to its end (or nothing was open).
    bool Done() const { return !thread_.joinable() || done_.load(); }

    // The first failure, once, in the operator's language.
    std::optional<std::string> TakeProblem();
    bool HasProblem() const { return problemFlag_.load(); }
    // The disk refuses the recording: sound is kept in memory or lost until it takes it again.
    bool Losing() const { return losing_.load(); }

    bool IsOpen() const { return thread_.joinable() && !finishing_; }
    const std::filesystem::path& Path() const { return path_; }
    // Samples that reached the file so far, silence for dropped sound included.
    std::uint64_t SamplesWritten() const { return written_.load(); }
    std::uint64_t SamplesDropped() const { return dropped_.load(); }

    // For tests: runs on the writer thread before every write to the file, so a test can stall it.
    void SetBeforeWrite(std::function<void()> hook) { beforeWrite_ = std::move(hook); }
    // For tests, before Open: how long the writer lets sound wait that is less than kFlushSamples.
    void SetFlushInterval(std::chrono::milliseconds interval) { flushInterval_ = interval; }
    // For tests, before Open: a refusal (an errno value) each write to the disk meets instead while it
    // returns one, as a full disk would; and the bound of what waits for the disk.
    void SetWriteFault(std::function<int()> fault) { writeFault_ = std::move(fault); }
    void SetMaxPendingBytes(std::size_t bytes) { maxPendingBytes_ = bytes; }
    // How often the writer woke to write what was waiting.
    std::uint64_t WriterWakes() const { return wakes_.load(); }

  private:
    // `samples` null: `count` samples of silence.
    void Queue(const std::int16_t* samples, std::size_t count);
    void Writer(void* file, RecordingSink& sink);
    void Fail(std::string message);

    std::filesystem::path path_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::int16_t> ring_;
    std::size_t head_ = 0;   // next sample to write to the file
    std::size_t size_ = 0;   // samples queued
    std::uint64_t gap_ = 0;  // dropped samples to be written as silence after the queued ones
    // Waiting sound that wakes the writer: kFlushSamples, or less for a queue smaller than that.
    std::size_t flushAt_ = kFlushSamples;
    std::chrono::milliseconds flushInterval_ = kFlushInterval;
    bool finishing_ = false;
    bool failed_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> problemFlag_{false};
    std::atomic<bool> losing_{false};
    std::optional<std::string> problem_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> wakes_{0};
    std::function<void()> beforeWrite_;
    std::function<int()> writeFault_;
    std::size_t maxPendingBytes_ = kMaxPendingBytes;
};

}  // namespace korvane
