// A ride timed in real time through the program's own sound path: the sound server's input (a pipe
// that the test feeds at the pace of a sound card), the real-time loop, the whole form. Run by
// with-pulse-server.sh, which starts the server and names the pipe in KORVANE_TEST_FIFO.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "app/RideReview.h"
#include "audio/CaptureDevice.h"
#include "audio/PulseCaptureDevice.h"
#include "replay/Replay.h"
#include "support/ClickTrack.h"
#include "support/FakeDialogs.h"
#include "support/TempWorkingDir.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ui::Nanos;

// Writes the click track into the pipe in pieces of 10 ms, each when its first sample is due, from the
// moment it is started; silence after the track's end until it is stopped. It notes when the piece that
// holds each click's first sample went into the pipe: the earliest moment anyone could hear it.
class Feeder {
  public:
    Feeder(const std::string& pipe, test::ClickTrack track) : track_(std::move(track)) {
        // The server holds the reading end, so opening for writing does not wait.
        fd_ = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        written_.assign(track_.clicks.size(), Nanos(-1));
    }
    ~Feeder() {
        Stop();
        if (fd_ >= 0) ::close(fd_);
    }

    bool Opened() const { return fd_ >= 0; }
    void Start(ui::Clock& clock) {
        thread_ = std::thread([this, &clock] { Run(clock); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // When each click went into the pipe (steady clock).
    std::vector<Nanos> Written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    bool Failed() const { return failed_; }

  private:
    void Run(ui::Clock& clock) {
        constexpr std::int64_t kPiece = 220;
        const Nanos start = clock.Now();
        std::vector<std::int16_t> piece(kPiece);
        std::size_t nextClick = 0;
        for (std::int64_t first = 0; !stop_; first += kPiece) {
            for (std::int64_t i = 0; i < kPiece; ++i)
                piece[static_cast<std::size_t>(i)] =
                    first + i < track_.length ? track_.SampleAt(first + i) : track_.rest;
            const ssize_t bytes = static_cast<ssize_t>(piece.size() * sizeof(std::int16_t));
            if (::write(fd_, piece.data(), static_cast<std::size_t>(bytes)) != bytes) {
                failed_ = true;
                return;
            }
            const Nanos now = clock.Now();
            {
                std::lock_guard lock(mutex_);
                while (nextClick < track_.clicks.size() && track_.clicks[nextClick] < first + kPiece)
                    written_[nextClick++] = now;
            }
            const Nanos due = start + audio::SamplesDuration(first + kPiece);
            std::this_thread::sleep_for(due - clock.Now());
        }
    }

    test::ClickTrack track_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::vector<Nanos> written_;
    std::thread thread_;
};

struct RideCase {
    const char* name;
    int buffer;  // bufferSlider
};

void PrintTo(const RideCase& c, std::ostream* os) {
    *os << c.name;
}

class PulseRide : public ::testing::TestWithParam<RideCase> {};

TEST_P(PulseRide, StampsEveryClickWithinABufferAndATickOfItsTime) {
    const char* pipe = std::getenv("KORVANE_TEST_FIFO");
    if (!pipe) GTEST_SKIP() << "run by with-pulse-server.sh, which starts the sound server";
    test::TempWorkingDir folder;  // no settings file of the machine is read

    ui::SteadyClock clock;
    ui::EventLoop loop(clock);
    test::FakeDialogs dialogs;
    audio::PulseCaptureDevice device(loop);
    MainForm f(FormEnv{loop, dialogs, device});
    f.OnCreate();
    f.Ui().bufferSlider.SetPosition(GetParam().buffer);
    f.Ui().deadTimeSlider.SetPosition(3);
    f.Ui().rideLengthEdit.SetText("1");

    const test::ClickTrack track = test::ClickTrack::Of(10.5, {1.0, 2.3, 3.7, 5.05, 6.4, 7.75, 9.1});
    Feeder feeder(pipe, track);
    ASSERT_TRUE(feeder.Opened()) << "no server reads " << pipe;

    loop.Dispatch([&] { f.Ui().startButton.Click(); });
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    ASSERT_TRUE(f.Ui().secondTick.Enabled());
    // The run's ticks count from the moment of the press.
    const Nanos started = f.Ui().countingTick.NextDeadline() - f.Ui().countingTick.Interval();
    // The recorder is connected: the sound starts now.
    feeder.Start(clock);

    const Nanos end = started + 10s;
    while (clock.Now() < end) loop.WaitAndProcess(end);
    loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    loop.ProcessMessages();
    feeder.Stop();
    ASSERT_FALSE(feeder.Failed());
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    EXPECT_FALSE(f.Capture().IsOpen());

    const std::vector<Nanos> written = feeder.Written();
    ASSERT_EQ(f.CurrentRide().NextRow() - 1, static_cast<int>(track.clicks.size()));
    // A click reaches the count when its buffer is full, at most one buffer period after it was
    // written, and the next detector tick stamps it; the server and the pipe may add a few tens of
    // milliseconds. The stamp is the displays' time: whole counting ticks (1/64 s) shown in whole
    // hundredths, up to 26 ms short of the running time, so it can read a little before the click.
    const auto period = audio::SamplesDuration(f.Capture().BufferSamples());
    const Nanos latest = period + 100ms + 16ms + 60ms;
    const Nanos earliest = -26ms;
    for (std::size_t i = 0; i < track.clicks.size(); ++i) {
        const std::string stamp = f.Ui().passLog.Cell(1, static_cast<int>(i) + 1);
        const Nanos stamped = std::chrono::milliseconds(test::PassTextHundredths(stamp) * 10);
        const Nanos late = stamped - (written[i] - started);
        std::printf("click %zu: written %.3f s into the run, stamped %s, %+.1f ms\n", i + 1,
                    std::chrono::duration<double>(written[i] - started).count(), stamp.c_str(),
                    std::chrono::duration<double, std::milli>(late).count());
        EXPECT_GE(late, earliest) << "click " << i + 1;
        EXPECT_LE(late, latest) << "click " << i + 1;
    }
}

// The ride's own recording, re-timed with the ride's own settings as the review and the replay do,
// gives the passes the ride stamped: the recording holds its sound where the race time had it, from the
// Start on, however long the server took to deliver the first sound.
TEST_P(PulseRide, ItsRecordingRetimedGivesItsOwnPasses) {
    const char* pipe = std::getenv("KORVANE_TEST_FIFO");
    if (!pipe) GTEST_SKIP() << "run by with-pulse-server.sh, which starts the sound server";
    test::TempWorkingDir folder;

    ui::SteadyClock clock;
    ui::EventLoop loop(clock);
    test::FakeDialogs dialogs;
    audio::PulseCaptureDevice device(loop);
    MainForm f(FormEnv{loop, dialogs, device});
    f.OnCreate();
    f.Ui().bufferSlider.SetPosition(GetParam().buffer);
    f.Ui().deadTimeSlider.SetPosition(3);
    f.Ui().rideLengthEdit.SetText("1");

    // The sensor's sound flows before the Start, as it does at a race.
    const test::ClickTrack track = test::ClickTrack::Random(24, 0.45, 0.8, 7);
    Feeder feeder(pipe, track);
    ASSERT_TRUE(feeder.Opened()) << "no server reads " << pipe;
    feeder.Start(clock);
    const Nanos lead = clock.Now() + 300ms;
    while (clock.Now() < lead) loop.WaitAndProcess(lead);

    loop.Dispatch([&] { f.Ui().startButton.Click(); });
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
    const Nanos end = clock.Now() + 18s;
    while (clock.Now() < end) loop.WaitAndProcess(end);
    loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    loop.ProcessMessages();
    feeder.Stop();
    const std::filesystem::path journal = f.Journal().Path();
    // The window closes: the recording is a complete file.
    loop.Dispatch([&] { f.OnClose(); });
    loop.ProcessMessages();
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;

    const ReviewedRide ride = OpenReviewedRide(journal);
    ASSERT_GE(ride.passes.size(), track.clicks.size() - 1);
    // The recording alone holds each pass's sound within a tick of where the ride heard it; the review
    // (and korvane-replay, which finds the journal beside the recording) has the journal too, which tells
    // how the sound came to the ride, so it stamps each pass at the ride's own tick.
    RetimeSettings alone = ride.settings;
    alone.heard.clear();
    const RetimedRide replayed = RetimeRide(ride.recording, alone);
    const RetimedRide reviewed = RetimeRide(ride.recording, ride.settings);
    ASSERT_EQ(replayed.outcome, Retiming::Outcome::Done);
    ASSERT_EQ(reviewed.outcome, Retiming::Outcome::Done);
    ASSERT_EQ(replayed.passes.size(), ride.passes.size());
    const std::int64_t tick = replayed.detectorTick.count() / 10'000'000;
    // One detector tick apart reads as up to two hundredths more: the displays count in 1/64 s.
    const std::int64_t oneTick = tick + 2;
    double sum = 0.0;
    std::int64_t worst = 0;
    for (std::size_t i = 0; i < ride.passes.size(); ++i) {
        const std::int64_t live = test::PassTextHundredths(ride.passes[i].time);
        const std::int64_t again = test::PassTextHundredths(replayed.passes[i].time);
        EXPECT_LE(std::abs(again - live), oneTick) << "pass " << i + 1 << ": " << ride.passes[i].time
                                                   << " live, " << replayed.passes[i].time << " replayed";
        sum += static_cast<double>(again - live) / 100.0;
        worst = std::max<std::int64_t>(worst, std::abs(again - live));
    }
    const std::int64_t within = tick * f.Ui().deadTimeSlider.Position();
    const PassDifferences differences = ComparePasses(ride.passes, reviewed.passes, within);
    std::printf("recording alone minus live: mean %+.3f s, max %.2f s; its differences: %s; review: %s\n",
                sum / static_cast<double>(ride.passes.size()), static_cast<double>(worst) / 100.0,
                DifferencesText(ComparePasses(ride.passes, replayed.passes, within)).c_str(),
                DifferencesText(differences).c_str());
    EXPECT_EQ(differences.Count(), 0) << DifferencesText(differences);

    // korvane-replay of the window's own recording finds its journal beside it and prints the ride's
    // passes: "row<TAB>time" after a heading.
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(replay::ReplayMain({ride.recording.string(), "--ride", "1", "--buffer",
                                  std::to_string(GetParam().buffer), "--delay", "3"},
                                 out, err),
              0)
        << err.str();
    std::istringstream printed(out.str());
    std::string line;
    std::getline(printed, line);
    std::vector<std::string> times;
    while (std::getline(printed, line) && !line.empty()) times.push_back(line.substr(line.find('\t') + 1));
    std::vector<std::string> live;
    for (const LoggedPass& p : ride.passes) live.push_back(p.time);
    EXPECT_EQ(times, live) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Race, PulseRide,
                         ::testing::Values(RideCase{"SmallestBuffer", 0}, RideCase{"LargestBuffer", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
