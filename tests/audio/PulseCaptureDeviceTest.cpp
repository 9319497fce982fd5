// The sound server's input against a real server. The server tests expect the server that
// with-pulse-server.sh starts (its input a pipe named in KORVANE_TEST_FIFO); the no-server test needs none.
#include "audio/PulseCaptureDevice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "store/JournalFormat.h"
#include "support/ClickTrack.h"
#include "support/FakeDialogs.h"
#include "support/PipeClickFeeder.h"
#include "support/TempWorkingDir.h"
#include "ui/Clock.h"
#include "ui/Error.h"
#include "ui/EventLoop.h"

namespace korvane::audio {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr std::int16_t kQuiet = 2000;  // level 11: above silence, below every threshold at P = 8
constexpr int kBurst = 441;            // 20 ms

// The pipe's writing end, or -1 when no server holds the reading end (opening it would wait for one).
int OpenForWriting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Writes samples into the pipe at the pace of a sound card, in pieces of 10 ms: first `script`, then
// `tail` until stopped. A pipe without a writer gives the server nothing at all, not even silence.
class PipeFeeder {
  public:
    PipeFeeder(const std::string& path, std::vector<std::int16_t> script, std::int16_t tail)
        : script_(std::move(script)), tail_(tail) {
        fd_ = OpenForWriting(path);
        thread_ = std::thread([this] { Run(); });
    }
    ~PipeFeeder() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool Opened() const { return fd_ >= 0; }
    // Samples of the script written so far.
    std::size_t Written() const { return written_; }

  private:
    void Run() {
        if (fd_ < 0) return;
        const auto start = Steady::now();
        std::int64_t total = 0;
        std::vector<std::int16_t> piece(220);
        while (!stop_) {
            for (auto& s : piece) {
                const auto i = static_cast<std::size_t>(total++);
                s = i < script_.size() ? script_[i] : tail_;
            }
            if (::write(fd_, piece.data(), piece.size() * 2) != static_cast<ssize_t>(piece.size() * 2))
                return;
            written_ = std::min<std::size_t>(static_cast<std::size_t>(total), script_.size());
            std::this_thread::sleep_until(start + SamplesDuration(total));
        }
    }

    std::vector<std::int16_t> script_;
    std::int16_t tail_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> written_{0};
    std::thread thread_;
};

struct RealForm {
    ui::SteadyClock clock;
    ui::EventLoop loop{clock};
    test::FakeDialogs dialogs;
    std::unique_ptr<PulseCaptureDevice> device;
    std::unique_ptr<MainForm> form;

    explicit RealForm(std::string source = {}) : device(std::make_unique<PulseCaptureDevice>(loop, source)) {
        form = std::make_unique<MainForm>(FormEnv{loop, dialogs, *device});
        form->OnCreate();
    }
    bool RunUntil(const std::function<bool()>& done, ui::Nanos within) {
        return loop.RunUntil(done, loop.Now() + within);
    }
};

class PulseServer : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        const char* fifo = std::getenv("KORVANE_TEST_FIFO");
        if (!fifo) GTEST_SKIP() << "needs the server of with-pulse-server.sh";
        fifo_ = fifo;
        ::signal(SIGPIPE, SIG_IGN);
    }
    std::string fifo_;
};

// 300 ms of silence, a burst that starts inside a 10 ms piece, then a quiet tone.
std::vector<std::int16_t> BurstScript(std::int16_t loud) {
    std::vector<std::int16_t> script(6615 + 37, 0);
    script.insert(script.end(), kBurst, loud);
    script.insert(script.end(), 11025, kQuiet);
    return script;
}

TEST_P(PulseServer, TheMeterCountsABurstExactlyAndTheLevelFollows) {
    RealForm rf;
    MainForm& f = *rf.form;
    f.Ui().bufferSlider.SetPosition(GetParam());
    f.OpenCapture();
    ASSERT_TRUE(f.Capture().Live());
    EXPECT_EQ(rf.device->SourceName(), "mic");
    PipeFeeder feeder(fifo_, BurstScript(-20000), kQuiet);
    ASSERT_TRUE(feeder.Opened());

    ASSERT_TRUE(rf.RunUntil([&] { return f.Heard().Level() == 9; }, 3s)) << "no silence arrived";
    EXPECT_EQ(f.Heard().HitCount(), 0);
    ASSERT_TRUE(rf.RunUntil([&] { return f.Heard().HitCount() != 0; }, 3s)) << "the burst never arrived";
    ASSERT_TRUE(rf.RunUntil([&] { return f.Heard().Level() == 11; }, 3s));
    rf.RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(f.Heard().HitCount(), kBurst);
    EXPECT_EQ(f.Heard().Level(), 11);
    EXPECT_EQ(f.Ui().Window.Caption(), "Korvane v0.7");

    const auto before = Steady::now();
    f.CloseCapture();
    EXPECT_LT(Steady::now() - before, CloseWaitLimit(f.Capture().BufferSamples()));
    EXPECT_FALSE(f.Capture().Live());
    EXPECT_EQ(f.Heard().HitCount(), kBurst);
}

TEST_P(PulseServer, NoSoundIsLostWhileTheFormHoldsTheBuffer) {
    RealForm rf;
    MainForm& f = *rf.form;
    f.Ui().bufferSlider.SetPosition(GetParam());
    f.OpenCapture();
    PipeFeeder feeder(fifo_, BurstScript(25000), kQuiet);
    ASSERT_TRUE(feeder.Opened());
    // A handler keeps the loop busy from the start for 0.7 s: even the largest buffer is full and waits
    // for the form before the burst arrives, 0.3 s in.
    ASSERT_TRUE(rf.RunUntil([&] { return feeder.Written() > 0; }, 3s));
    rf.loop.Post([] { std::this_thread::sleep_for(700ms); });
    ASSERT_TRUE(rf.RunUntil([&] { return f.Heard().HitCount() == kBurst && f.Heard().Level() == 11; }, 3s))
        << f.Heard().HitCount() << " loud samples counted";
    f.CloseCapture();
    EXPECT_EQ(f.Heard().HitCount(), kBurst);
}

TEST_P(PulseServer, OpenCloseOpenCapturesAgain) {
    RealForm rf;
    MainForm& f = *rf.form;
    f.Ui().bufferSlider.SetPosition(GetParam());
    PipeFeeder feeder(fifo_, {}, 0);
    for (int round = 0; round < 3; ++round) {
        f.OpenCapture();
        // A level no buffer of silence leaves: the wait below is for a buffer of this round.
        f.Heard().ClearLevel();
        ASSERT_TRUE(rf.RunUntil([&] { return f.Heard().Level() == 9; }, 3s)) << "round " << round;
        f.CloseCapture();
        ASSERT_FALSE(f.Capture().Live());
    }
}

// The device alone on the real server's thread, reset while the buffer is out: first a buffer of the
// slider's size, full and its completion posted but not yet run, then one of 2 s, still filling.
TEST_P(PulseServer, AResetWithTheBufferOutLeavesItAloneAndNoCompletionRuns) {
    ui::SteadyClock clock;
    ui::EventLoop loop{clock};
    PulseCaptureDevice device(loop);
    int completions = 0;
    std::span<std::int16_t> completed;
    device.Open(CaptureFormat{},
                [&](std::span<std::int16_t> b) {
                    ++completions;
                    completed = b;
                },
                {});
    PipeFeeder feeder(fifo_, std::vector<std::int16_t>(2205, kQuiet), kQuiet);
    ASSERT_TRUE(feeder.Opened());
    while (feeder.Written() < 2205) std::this_thread::sleep_for(5ms);

    for (const bool posted : {true, false}) {
        SCOPED_TRACE(posted ? "completion posted" : "buffer filling");
        std::vector<std::int16_t> released(posted ? static_cast<std::size_t>(GetParam() * 500 + 100) : 44100);
        device.AddBuffer(released);
        device.Start();
        // The loop is not served meanwhile: a completion, once posted, waits in the queue.
        const auto within = Steady::now() + 3s;
        while (posted && !loop.NextEventTime()) {
            ASSERT_LT(Steady::now(), within) << "the buffer was never filled";
            std::this_thread::sleep_for(5ms);
        }
        if (!posted) std::this_thread::sleep_for(300ms);
        device.Reset();
        ASSERT_GT(std::count(released.begin(), released.end(), kQuiet), 0) << "no sound arrived";
        ASSERT_EQ(completions, 0);
        std::fill(released.begin(), released.end(), std::int16_t{-7});
        // The server goes on capturing; the loop serves what is queued.
        loop.RunUntil([] { return false; }, loop.Now() + 300ms);
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(std::count(released.begin(), released.end(), std::int16_t{-7}),
                  static_cast<std::ptrdiff_t>(released.size()));
    }

    // Started again with a new buffer, the device fills that one.
    std::vector<std::int16_t> fresh(220);
    device.AddBuffer(fresh);
    device.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return completions == 1; }, loop.Now() + 3s));
    EXPECT_EQ(completed.data(), fresh.data());
    EXPECT_EQ(fresh, std::vector<std::int16_t>(220, kQuiet));
    device.Close();
}

INSTANTIATE_TEST_SUITE_P(Pulse, PulseServer, ::testing::Values(0, 10),
                         [](const auto& info) { return "Buffer" + std::to_string(info.param); });

// The device alone on the real server's thread while the form holds the buffer for longer than the
// device keeps: the server's pipe takes 31 s of sound at once, faster than real time.
TEST(PulseHold, LongerThanTheRingKeepsTheNewest30Seconds) {
    const char* fifo = std::getenv("KORVANE_TEST_FIFO");
    if (!fifo) GTEST_SKIP() << "needs the server of with-pulse-server.sh";
    ::signal(SIGPIPE, SIG_IGN);
    ui::SteadyClock clock;
    ui::EventLoop loop{clock};
    PulseCaptureDevice device(loop);
    std::vector<std::vector<std::int16_t>> completions;
    device.Open(CaptureFormat{},
                [&](std::span<std::int16_t> b) { completions.emplace_back(b.begin(), b.end()); }, {});
    device.Start();

    constexpr std::size_t kRing = 22050 * 30;
    std::vector<std::int16_t> sound(kRing + 22050);
    std::uint32_t seed = 11;
    for (auto& v : sound) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(seed >> 16);
    }
    // Never blocked: a full pipe is tried again a little later.
    const int fd = ::open(fifo, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const auto* bytes = reinterpret_cast<const char*>(sound.data());
    std::size_t written = 0;
    const auto within = Steady::now() + 10s;
    while (written < sound.size() * 2 && Steady::now() < within) {
        const ssize_t n =
            ::write(fd, bytes + written, std::min<std::size_t>(4096, sound.size() * 2 - written));
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else {
            std::this_thread::sleep_for(2ms);
        }
    }
    ASSERT_EQ(written, sound.size() * 2);
    // What the server has read reaches the device within a few fragments.
    std::this_thread::sleep_for(500ms);

    std::vector<std::int16_t> buffer(kRing);
    device.AddBuffer(buffer);
    ASSERT_TRUE(loop.RunUntil([&] { return !completions.empty(); }, loop.Now() + 2s))
        << "less than 30 s kept";
    device.Close();
    ::close(fd);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(std::equal(completions[0].begin(), completions[0].end(), sound.end() - kRing))
        << "not the newest 30 s";
}

TEST(PulseSource, AMissingInputIsReportedAndNothingIsLeftOpen) {
    if (!std::getenv("KORVANE_TEST_FIFO")) GTEST_SKIP() << "needs the server of with-pulse-server.sh";
    RealForm rf("nosuch");
    MainForm& f = *rf.form;
    try {
        f.OpenCapture();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Нет звукового входа «nosuch»: такого входа нет");
    }
    EXPECT_FALSE(f.Capture().Live());
    EXPECT_FALSE(f.Capture().IsOpen());
    EXPECT_FALSE(f.Ui().captureWatch.Enabled());
}

TEST(PulseServerGone, TheStallIsShownWithinASecondAndTheCloseReturnsWithinItsBound) {
    const char* fifo = std::getenv("KORVANE_TEST_FIFO");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!fifo || !runtime) GTEST_SKIP() << "needs the server of with-pulse-server.sh";
    ::signal(SIGPIPE, SIG_IGN);
    RealForm rf;
    MainForm& f = *rf.form;
    f.Ui().bufferSlider.SetPosition(10);
    f.OpenCapture();
    PipeFeeder feeder(fifo, {}, 0);
    ASSERT_TRUE(rf.RunUntil([&] { return f.Heard().Level() == 9; }, 3s));

    pid_t server = 0;
    std::ifstream(std::string(runtime) + "/pulse/pid") >> server;
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    const auto killed = Steady::now();
    ASSERT_TRUE(rf.RunUntil([&] { return f.Ui().Window.Caption() != "Korvane v0.7"; }, 2s));
    EXPECT_LE(Steady::now() - killed, 1s);
    EXPECT_EQ(f.Ui().Window.Caption(), "Korvane v0.7 — нет звука: вход «Линейный вход» не отвечает");

    const auto before = Steady::now();
    f.CloseCapture();
    EXPECT_LE(Steady::now() - before, CloseWaitLimit(f.Capture().BufferSamples()) + 100ms);
    EXPECT_FALSE(f.Capture().Live());
    EXPECT_FALSE(f.Capture().IsOpen());
    EXPECT_EQ(f.Ui().Window.Caption(), "Korvane v0.7");

    // With the server gone, the next open says so at once.
    const auto reopen = Steady::now();
    EXPECT_THROW(f.OpenCapture(), Error);
    EXPECT_LT(Steady::now() - reopen, 1s);
    EXPECT_FALSE(f.Capture().Live());
}

// Runs the server control of with-pulse-server.sh while the loop goes on.
bool ControlServer(RealForm& rf, const char* control, const char* what) {
    std::atomic<bool> done{false};
    int status = -1;
    std::thread runner([&] {
        status = std::system((std::string("'") + control + "' " + what).c_str());
        done = true;
    });
    rf.RunUntil([&] { return done.load(); }, 10s);
    runner.join();
    return status == 0;
}

TEST(PulseRestart, ARideHearsEveryClickAgainWithinASecondOfTheServersReturnAndTheClockRunsOn) {
    const char* fifo = std::getenv("KORVANE_TEST_FIFO");
    const char* control = std::getenv("KORVANE_TEST_PULSE_CONTROL");
    if (!fifo || !control) GTEST_SKIP() << "needs the server of with-pulse-server.sh";
    ::signal(SIGPIPE, SIG_IGN);
    test::TempWorkingDir folder;
    RealForm rf;
    MainForm& f = *rf.form;
    f.Ui().bufferSlider.SetPosition(0);
    f.Ui().deadTimeSlider.SetPosition(3);
    f.Ui().rideLengthEdit.SetText("5");
    rf.loop.Dispatch([&] { f.Ui().startButton.Click(); });
    ASSERT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;
    const auto started = Steady::now();
    test::PipeClickFeeder feeder(fifo, 700ms);
    ASSERT_TRUE(rf.RunUntil([&] { return f.CurrentRide().NextRow() - 1 >= 2; }, 5s));
    EXPECT_FALSE(f.Ui().soundNotice.Visible());

    ASSERT_TRUE(ControlServer(rf, control, "stop"));
    const auto stopped = Steady::now();
    ASSERT_TRUE(rf.RunUntil([&] { return f.Ui().soundNotice.Visible(); }, 2s));
    EXPECT_LE(Steady::now() - stopped, 1s);
    EXPECT_NE(f.Ui().soundNotice.Caption().find("Нет звука: вход «Линейный вход» не отвечает"),
              std::string::npos)
        << f.Ui().soundNotice.Caption();
    EXPECT_NE(f.Ui().Window.Caption().find("нет звука"), std::string::npos);
    // An outage of two seconds, the ride going on.
    rf.RunUntil([] { return false; }, 2s);
    const int beforeReturn = f.CurrentRide().NextRow() - 1;

    ASSERT_TRUE(ControlServer(rf, control, "start"));
    const auto back = Steady::now();
    ASSERT_TRUE(rf.RunUntil([&] { return !f.Ui().soundNotice.Visible(); }, 2s)) << "the notice stays";
    EXPECT_LE(Steady::now() - back, 1s);
    EXPECT_EQ(f.Ui().Window.Caption(), "Korvane v0.7");

    // Every click that reached the returned server becomes a pass, each within a second of being written.
    const int clicksAfter = 6;
    std::size_t first = 0;
    {
        const auto w = feeder.Written();
        while (first < w.size() && w[first] < back) ++first;
    }
    for (int i = 0; i < clicksAfter; ++i) {
        ASSERT_TRUE(
            rf.RunUntil([&] { return feeder.Written().size() > first + static_cast<std::size_t>(i); }, 3s));
        const auto written = feeder.Written()[first + static_cast<std::size_t>(i)];
        const int expected = beforeReturn + i + 1;
        ASSERT_TRUE(rf.RunUntil([&] { return f.CurrentRide().NextRow() - 1 >= expected; }, 1500ms))
            << "click " << i + 1 << " after the return is lost";
        EXPECT_LE(Steady::now() - written, 1s) << "click " << i + 1;
    }
    EXPECT_EQ(f.CurrentRide().NextRow() - 1, beforeReturn + clicksAfter);

    // The clock ran through the outage: it reads the time since the start, to a second.
    EXPECT_TRUE(f.Ui().secondTick.Enabled());
    const auto& c = f.Clock().State();
    const double counted = c.elapsedHour * 3600.0 + c.elapsedMin * 60.0 + c.elapsedSec;
    EXPECT_NEAR(counted, std::chrono::duration<double>(Steady::now() - started).count(), 1.5);
    rf.loop.Dispatch([&] { f.Ui().stopButton.Click(); });
    rf.loop.ProcessMessages();
    EXPECT_TRUE(rf.dialogs.boxes.empty()) << rf.dialogs.boxes[0].text;

    // The journal says where the sound was missing, and counts every exact time on the race clock:
    // each pass's first loud sample lies where its race time says, after the outage as before it.
    const RaceClock::Counters atStop = f.Clock().State();
    const double raceSeconds =
        atStop.elapsedHour * 3600.0 + atStop.elapsedMin * 60.0 + atStop.elapsedSec + atStop.hundredths / 100;
    const std::filesystem::path journal = f.Journal().Path();
    std::string text;
    {
        std::ifstream in(journal);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("\nnosound\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\nsound\t"), std::string::npos) << text;
    const JournalContents contents = ParseJournal(text);
    EXPECT_EQ(contents.skippedLines, 0);
    // The sound starts a little after the race clock (the stream's start-up, long on a loaded machine
    // or under a sanitizer), so exact times lie a constant lead before the stamps: that lead must be the
    // same after the outage as before it, within the detector's tenth of a second and the silence
    // top-up's own (it counts the outage from the last fragment the server sent).
    int passes = 0;
    std::optional<double> lead;
    for (const auto& cell : contents.cells) {
        if (!cell.pass) continue;
        ++passes;
        const double stamped = static_cast<double>(test::PassTextHundredths(cell.text)) / 100;
        if (!lead) lead = stamped - cell.exactSeconds;
        EXPECT_NEAR(stamped - cell.exactSeconds, *lead, 0.3) << "pass " << passes << " at " << cell.text;
    }
    ASSERT_TRUE(lead.has_value());
    EXPECT_EQ(passes, f.CurrentRide().NextRow() - 1);

    // The recording holds silence for the outage: it lasts as long as the race clock ran.
    std::filesystem::path recording;
    for (const auto& entry : std::filesystem::directory_iterator(journal.parent_path()))
        if (entry.path().extension() == ".flac") recording = entry.path();
    ASSERT_FALSE(recording.empty());
    rf.form.reset();  // the recording's writer finishes the file
    SF_INFO info{};
    SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate + *lead, raceSeconds, 0.35);
}

TEST(PulseNoServer, OpenFailsAtOnceWithAMessageInRussian) {
    const std::string empty =
        (std::filesystem::temp_directory_path() / ("korvane-nopulse-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(empty);
    ::chmod(empty.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    ::setenv("HOME", empty.c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("PULSE_RUNTIME_PATH");

    RealForm rf;
    MainForm& f = *rf.form;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto before = Steady::now();
        try {
            f.OpenCapture();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Нет звукового входа «по умолчанию»: звуковой сервер не запущен");
        }
        EXPECT_LT(Steady::now() - before, 1s);
        EXPECT_FALSE(f.Capture().Live());
        EXPECT_FALSE(f.Capture().IsOpen());
        EXPECT_TRUE(f.Capture().Buffer().empty());
    }
    f.CloseCapture();
    std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace korvane::audio
