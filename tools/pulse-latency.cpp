// Measures how long a sound takes from the line to the hit count: a burst is written into the pipe that a
// test sound server reads as its default input, and the time until the level meter has counted it is
// taken, 100 times, for the smallest and the largest capture buffer (or the buffer slider positions given
// as arguments). Run it under tests/support/with-pulse-server.sh, which starts that server and names the
// pipe in KORVANE_TEST_FIFO, or under scripts/pipewire-latency.sh for PipeWire.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "audio/PulseCaptureDevice.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using korvane::audio::SamplesDuration;

constexpr int kBursts = 100;
constexpr int kPiece = 220;  // 10 ms

class NoDialogs : public korvane::ui::Dialogs {
  public:
    void ShowMessage(const std::string&, const std::string&) override {}
    void ShowError(const std::string&, const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> AskSaveFileName(const korvane::ui::SaveDialog&) override {
        return std::nullopt;
    }
};

// Writes silence at the pace of a sound card; after each acknowledged burst, 100 to 330 ms more silence and
// then a burst: one 10 ms piece whose every sample is loud. Records when each burst's write began. The
// random gaps spread over a whole period of the largest buffer, so bursts fall at every phase of it.
// A piece is left out while the pipe still holds one: a server on a clock of its own (PipeWire without a
// sound card runs its graph on a timer, slower than real time on a loaded machine) is then fed at its
// pace, as a sound card on that clock would feed it, and the sound never piles up in the pipe.
class Feeder {
  public:
    explicit Feeder(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }
    void Acknowledge(int burst) { acknowledged_ = burst; }
    Steady::time_point WrittenAt(int burst) const { return written_[static_cast<std::size_t>(burst)]; }
    // How many bursts have been written (their times are set before they count).
    int Bursts() const { return bursts_; }
    bool Failed() const { return failed_; }

  private:
    void Run() {
        std::mt19937 random(1);
        std::uniform_int_distribution<int> gap(10, 33);
        std::vector<std::int16_t> silence(kPiece, 0), burst(kPiece, -30000);
        const auto start = Steady::now();
        std::int64_t pieces = 0;
        int next = 0;
        int wait = gap(random);
        for (; !stop_; std::this_thread::sleep_until(start + SamplesDuration(++pieces * kPiece))) {
            int held = 0;
            if (::ioctl(fd_, FIONREAD, &held) == 0 && held >= kPiece * 2) continue;
            bool loud = false;
            if (next < kBursts && acknowledged_ == next - 1 && --wait <= 0) {
                loud = true;
                written_[static_cast<std::size_t>(next)] = Steady::now();
                bursts_ = ++next;
                wait = gap(random);
            }
            const auto& piece = loud ? burst : silence;
            if (::write(fd_, piece.data(), piece.size() * 2) != static_cast<ssize_t>(piece.size() * 2)) {
                failed_ = true;
                return;
            }
        }
    }

    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<int> acknowledged_{-1};
    std::atomic<bool> failed_{false};
    std::atomic<int> bursts_{0};
    std::vector<Steady::time_point> written_ = std::vector<Steady::time_point>(kBursts);
    std::thread thread_;
};

double Ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool Measure(const char* fifo, int bufferSize) {
    korvane::ui::SteadyClock clock;
    korvane::ui::EventLoop loop(clock);
    NoDialogs dialogs;
    korvane::audio::PulseCaptureDevice device(loop);
    korvane::MainForm form(korvane::FormEnv{loop, dialogs, device});
    form.OnCreate();
    form.Ui().bufferSlider.SetPosition(bufferSize);
    try {
        form.OpenCapture();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    // Without O_NONBLOCK a pipe that no server reads would hold the open forever.
    const int fd = ::open(fifo, O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fd < 0) {
        std::perror(fifo);
        return false;
    }
    std::vector<double> latencies;
    int hits = 0;
    {
        Feeder feeder(fd);
        for (int k = 0; k < kBursts; ++k) {
            // Counted from what was heard before the burst: a loud sample the server still held from before
            // (PipeWire's pipe source keeps what was written while it slept) would else be taken for every
            // later burst.
            const int before = form.Heard().HitCount();
            Steady::time_point seen;
            const bool counted = loop.RunUntil(
                [&] {
                    if (form.Heard().HitCount() <= before) return false;
                    seen = Steady::now();
                    return true;
                },
                loop.Now() + 5s);
            if (!counted || feeder.Failed()) {
                std::fprintf(stderr, "burst %d was not counted\n", k);
                return false;
            }
            // A burst heard before it was written is stale sound, not a latency.
            if (feeder.Bursts() <= k) {
                std::fprintf(stderr, "burst %d was heard before it was written\n", k);
                return false;
            }
            latencies.push_back(Ms(seen - feeder.WrittenAt(k)));
            // The rest of the burst lands in the next buffer at the latest. A resampling server (PipeWire
            // between the pipe's rate and its graph's) rings a sample or two past the burst's edges, which
            // may come a fragment later: the burst is over once nothing more is heard for a buffer's time.
            loop.RunUntil([&] { return form.Heard().HitCount() >= before + kPiece; }, loop.Now() + 1s);
            const auto quiet = SamplesDuration(form.Capture().BufferSamples()) + 50ms;
            for (int last = -1; last != form.Heard().HitCount();) {
                last = form.Heard().HitCount();
                loop.RunUntil([&] { return form.Heard().HitCount() != last; }, loop.Now() + quiet);
            }
            hits += form.Heard().HitCount() - before;
            feeder.Acknowledge(k);
        }
        form.CloseCapture();
    }
    ::close(fd);
    std::sort(latencies.begin(), latencies.end());
    const double median = (latencies[kBursts / 2 - 1] + latencies[kBursts / 2]) / 2;
    std::printf(
        "bufferSlider %2d (%4d samples, %6.2f ms): burst to HitCount over %d bursts: median %6.1f ms, "
        "min %6.1f ms, max %6.1f ms; hits %d of %d\n",
        bufferSize, form.Capture().BufferSamples(), Ms(SamplesDuration(form.Capture().BufferSamples())),
        kBursts, median, latencies.front(), latencies.back(), hits, kBursts * kPiece);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* fifo = std::getenv("KORVANE_TEST_FIFO");
    if (!fifo) {
        std::fprintf(stderr, "run under tests/support/with-pulse-server.sh\n");
        return 2;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < 0 || size > 10) {
            std::fprintf(stderr, "a buffer slider position is 0 to 10, not \"%s\"\n", argv[i]);
            return 2;
        }
        sizes.push_back(static_cast<int>(size));
    }
    if (sizes.empty()) sizes = {0, 10};
    bool ok = true;
    for (int size : sizes) ok = Measure(fifo, size) && ok;
    return ok ? 0 : 1;
}
