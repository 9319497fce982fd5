#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/CaptureDevice.h"

namespace korvane::test {

// Writes a click of 60 loud samples every `gap` into a pipe at the pace of a sound card, in pieces of
// 10 ms, the first `gap` after the start. It never blocks: what a pipe nobody reads cannot take is
// dropped, and a pipe whose input or server went away is opened again once it is back. It notes when each
// click went whole into a pipe a server was reading.
class PipeClickFeeder {
  public:
    PipeClickFeeder(std::string path, std::chrono::milliseconds gap) : path_(std::move(path)), gap_(gap) {
        thread_ = std::thread([this] { Run(); });
    }
    ~PipeClickFeeder() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::vector<std::chrono::steady_clock::time_point> Written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    // Clicks written whole since `from`.
    std::size_t WrittenSince(std::chrono::steady_clock::time_point from) {
        const auto w = Written();
        return static_cast<std::size_t>(std::count_if(w.begin(), w.end(), [&](auto t) { return t >= from; }));
    }

  private:
    void Run() {
        const std::int64_t gapSamples = gap_.count() * 22050 / 1000;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::int16_t> piece(220);
        for (std::int64_t first = 0; !stop_; first += 220) {
            bool click = false;
            for (std::size_t i = 0; i < piece.size(); ++i) {
                const std::int64_t n = first + static_cast<std::int64_t>(i) - gapSamples;
                click = click || (n >= 0 && n % gapSamples == 0);
                piece[i] = n >= 0 && n % gapSamples < 60 ? std::int16_t{20000} : std::int16_t{0};
            }
            if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0) {
                const auto bytes = static_cast<ssize_t>(piece.size() * sizeof(std::int16_t));
                const ssize_t put = ::write(fd_, piece.data(), static_cast<std::size_t>(bytes));
                if (put == bytes && click) {
                    std::lock_guard lock(mutex_);
                    written_.push_back(std::chrono::steady_clock::now());
                } else if (put < 0 && errno != EAGAIN) {
                    // The input or its server is gone: the pipe has no reader any more.
                    ::close(fd_);
                    fd_ = -1;
                }
            }
            std::this_thread::sleep_until(start + audio::SamplesDuration(first + 220));
        }
    }

    std::string path_;
    std::chrono::milliseconds gap_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> written_;
    std::thread thread_;
};

}  // namespace korvane::test
