/*
 * Plays small sound files through a FileCaptureDevice in simulated time and checks the samples,
 * their pacing and the errors. A test writes a recording into its own temporary folder, opens the
 * device on it with one buffer, and runs the event loop; each completion appends the buffer to a
 * record, notes the time and hands the buffer back, so a single buffer keeps circulating. The
 * expectations then compare that record with what was written. The last group puts the device
 * under the real form instead and reads the form's meter, while the bad recordings are opened
 * directly and have to throw.
 */
#include "audio/FileCaptureDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "support/FakeDialogs.h"
#include "ui/Clock.h"
#include "ui/Error.h"
#include "ui/EventLoop.h"

namespace korvane::audio {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Writes interleaved 16-bit frames as a WAV file.
void WriteWav(const fs::path& path, int rate, int channels, const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // libsndfile counts frames here, not samples: 88200 interleaved stereo samples are 44100
    // frames.
    ASSERT_EQ(sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels),
              static_cast<sf_count_t>(samples.size()) / channels);
    // Closing completes the header and writes out what is buffered, so it has to come before the
    // device opens the file.
    sf_close(file);
}

// The device on its own in simulated time: every completion is recorded and the buffer handed back.
struct FileDevice : ::testing::Test {
    fs::path dir;
    ui::SimClock clock;
    ui::EventLoop loop{clock};
    // The one buffer in circulation. The device is handed a span of it, not a copy, so it must not
    // be resized while the device holds it.
    std::vector<std::int16_t> buffer;
    // Whole buffers in order of completion, including the silence that pads the last one; its size
    // is therefore a multiple of the buffer size.
    std::vector<std::int16_t> received;
    // Loop time of each completion. Its size doubles as the count of completions the tests wait
    // on.
    std::vector<ui::Nanos> times;
    std::unique_ptr<FileCaptureDevice> device;

    void SetUp() override {
        // One folder per test; a parameterised test's name holds a slash.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The process id keeps test programs running side by side apart; the removal below clears
        // what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("korvane-file-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The device goes first, so that it is gone before its recording is deleted.
        device.reset();
        fs::remove_all(dir);
    }

    void Open(const fs::path& path, std::size_t bufferSamples) {
        // Replacing the device destroys the previous one before Reopen resizes the buffer that one
        // was using.
        device = std::make_unique<FileCaptureDevice>(loop, path.string());
        Reopen(bufferSamples);
    }
    // Opens the same device again, without a new one being made, so its place in the recording can
    // carry over. After an earlier run, call Reset and Close first, because assign overwrites the
    // buffer.
    void Reopen(std::size_t bufferSamples) {
        buffer.assign(bufferSamples, 0);
        device->Open(CaptureFormat{},
                     [this](std::span<std::int16_t> b) {
                         // The samples are copied out before AddBuffer, which gives the device
                         // leave to fill the buffer again.
                         received.insert(received.end(), b.begin(), b.end());
                         times.push_back(loop.Now());
                         device->AddBuffer(b);
                     },
                     {});
        device->AddBuffer(buffer);
        device->Start();
    }
    void RunUntilEnded() {
        // The limit is a point in simulated time, so it is counted from now: a second run in the
        // same test starts with the clock already advanced.
        ASSERT_TRUE(loop.RunUntil([this] { return device->Ended(); }, clock.Now() + 10min));
    }
};

TEST_F(FileDevice, ARecordingInTheCaptureFormatComesThroughSampleForSample) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::vector<std::int16_t> samples(10'000);
    for (auto& s : samples) s = static_cast<std::int16_t>(any(random));
    // The random values might miss the two extremes, so they are put in by hand.
    samples[0] = -32768;
    samples[1] = 32767;
    WriteWav(dir / "mono.wav", 22050, 1, samples);

    Open(dir / "mono.wav", 600);
    RunUntilEnded();
    // 16 buffers hold 9600 samples, so the 17th carries the last 400 and 200 zeros.
    // SamplesDelivered below counts the 10000 without that padding.
    ASSERT_EQ(received.size(), 17u * 600);  // 10000 samples fill 16 buffers and part of the 17th
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), received.begin()));
    EXPECT_TRUE(
        std::all_of(received.begin() + 10'000, received.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(device->SamplesDelivered(), 10'000);
    // Completion k at k buffer periods after the start.
    for (std::size_t k = 0; k < times.size(); ++k) EXPECT_EQ(times[k], SamplesDuration((k + 1) * 600));
}

// A libsndfile format (container and sample type combined) with the name its test gets.
struct SampleFormat {
    const char* name;
    int format;
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would show the bytes
// of the struct.
void PrintTo(const SampleFormat& f, std::ostream* os) {
    *os << f.name;
}

class FileFormats : public FileDevice, public ::testing::WithParamInterface<SampleFormat> {};

// Quiet samples at the capture rate, in any sample format, come through as they are: neither read as
// integers unscaled (a float of -1 to 1 is then silence) nor stretched to the file's loudest sample.
TEST_P(FileFormats, AtTheCaptureRateComeThroughAtTheirLevel) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> any(-3000, 3000);
    std::vector<std::int16_t> samples(5'000);
    for (auto& s : samples) s = static_cast<std::int16_t>(any(random));
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = GetParam().format;
    // Masks off the container, leaving the sample type: WAV and CAF floats both give
    // SF_FORMAT_FLOAT.
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // There is no extension, so the container has to be recognised from the content.
    const fs::path path = dir / "take";
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
        // As a recorder writes floating point: full scale is 1.
        std::vector<double> x(samples.begin(), samples.end());
        // Dividing by a power of two is exact, and a float holds any 16-bit value exactly, so
        // equality can be demanded afterwards. The loudest value, 3000, becomes about 0.09.
        for (double& v : x) v /= 32768.0;
        ASSERT_EQ(sf_writef_double(file, x.data(), static_cast<sf_count_t>(x.size())),
                  static_cast<sf_count_t>(x.size()));
    } else {
        // libsndfile scales shorts up to the wider integer types, so the 24 and 32-bit files hold
        // the same levels.
        ASSERT_EQ(sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
                  static_cast<sf_count_t>(samples.size()));
    }
    sf_close(file);

    Open(path, 500);
    RunUntilEnded();
    ASSERT_EQ(device->SamplesDelivered(), 5'000);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), received.begin()));
}

INSTANTIATE_TEST_SUITE_P(FileDevice, FileFormats,
                         ::testing::Values(SampleFormat{"Wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                           SampleFormat{"Wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                                           SampleFormat{"Wav32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                                           SampleFormat{"WavFloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                           SampleFormat{"WavDouble", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
                                           SampleFormat{"CafFloat", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
                                           SampleFormat{"CafDouble", SF_FORMAT_CAF | SF_FORMAT_DOUBLE},
                                           SampleFormat{"Flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The least and the greatest rate a recording may have are read and resampled.
TEST_F(FileDevice, TheRatesAtTheEdgesAreRead) {
    for (const int rate : {1000, 768000}) {
        SCOPED_TRACE(rate);
        received.clear();
        // As many samples as the rate is one second of sound, hence about 22050 samples after
        // resampling at either rate.
        WriteWav(dir / "edge.wav", rate, 1, std::vector<std::int16_t>(static_cast<std::size_t>(rate), 5000));
        Open(dir / "edge.wav", 100);
        RunUntilEnded();
        EXPECT_NEAR(device->SamplesDelivered(), 22050, 30);
        // The constant level is checked away from both ends, where a resampler may still be
        // settling.
        for (std::size_t i = 2000; i < 20'000; ++i) ASSERT_NEAR(received[i], 5000, 3) << i;
    }
}

TEST_F(FileDevice, PastTheEndItDeliversSilenceAtTheSamePace) {
    WriteWav(dir / "short.wav", 22050, 1, std::vector<std::int16_t>(250, 5000));
    Open(dir / "short.wav", 100);
    // Two buffers take 200 of the 250 samples, so 50 remain and the recording has not ended. The
    // third takes those 50 and 50 zeros, and ends it.
    loop.RunUntil([this] { return times.size() == 2; }, 1min);
    EXPECT_FALSE(device->Ended());
    loop.RunUntil([this] { return times.size() == 3; }, 1min);
    EXPECT_TRUE(device->Ended());
    loop.RunUntil([this] { return times.size() == 6; }, 1min);
    // Six buffers are 600 samples: 250 of sound and 350 of silence, the last three buffers being
    // silent throughout.
    ASSERT_EQ(received.size(), 600u);
    EXPECT_EQ(std::count(received.begin(), received.end(), 5000), 250);
    EXPECT_EQ(std::count(received.begin() + 250, received.end(), 0), 350);
    EXPECT_EQ(times.back(), SamplesDuration(600));
}

TEST_F(FileDevice, StereoAtTheCaptureRateIsMixedToTheRoundedMean) {
    std::vector<std::int16_t> frames;
    // Halves go to the even neighbour: 2000.5 gives 2000, 2001.5 gives 2002 and -0.5 gives 0. The
    // pairs at the extremes would overflow if summed in 16 bits.
    const std::vector<std::pair<int, int>> pairs = {{1000, 3001},   {1000, 3003}, {-32768, -32768},
                                                    {32767, 32767}, {-5, 4},      {100, -100}};
    for (auto [l, r] : pairs) {
        frames.push_back(static_cast<std::int16_t>(l));
        frames.push_back(static_cast<std::int16_t>(r));
    }
    WriteWav(dir / "stereo.wav", 22050, 2, frames);
    Open(dir / "stereo.wav", 100);
    RunUntilEnded();
    EXPECT_THAT(std::vector(received.begin(), received.begin() + 6),
                ::testing::ElementsAre(2000, 2002, -32768, 32767, 0, 0));
}

TEST_F(FileDevice, A44100StereoRecordingIsMixedAndResampled) {
    // One second: left 4000, right 2000, and a 10 ms burst on both channels at 0.5 s.
    std::vector<std::int16_t> frames;
    for (int i = 0; i < 44100; ++i) {
        // 441 frames at 44100 Hz are 10 ms, about 220 samples at the capture rate, starting at
        // sample 11025.
        const bool burst = i >= 22050 && i < 22050 + 441;
        frames.push_back(burst ? 30000 : 4000);
        frames.push_back(burst ? 30000 : 2000);
    }
    WriteWav(dir / "cd.wav", 44100, 2, frames);
    Open(dir / "cd.wav", 100);
    RunUntilEnded();
    const std::int64_t total = device->SamplesDelivered();
    EXPECT_NEAR(total, 22050, 4);
    // Left 4000 and right 2000 mix to 3000. This range ends before the burst and the later one
    // starts after it, so its edges do not disturb the tolerance of 2.
    for (std::size_t i = 2000; i < 10'000; ++i) ASSERT_NEAR(received[i], 3000, 2) << i;
    const auto first =
        std::find_if(received.begin(), received.end(), [](std::int16_t s) { return s > 20'000; });
    EXPECT_NEAR(first - received.begin(), 11'025, 8);
    const auto loud =
        std::count_if(received.begin(), received.end(), [](std::int16_t s) { return s > 20'000; });
    EXPECT_NEAR(loud, 220, 8);
    for (std::size_t i = 12'000; i < 20'000; ++i) ASSERT_NEAR(received[i], 3000, 2) << i;
}

TEST_F(FileDevice, EachOpenContinuesWhereTheLastCloseLeftOff) {
    std::vector<std::int16_t> samples(1000);
    // Each sample equals its index, so a skipped or repeated one shows at once.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i);
    WriteWav(dir / "ramp.wav", 22050, 1, samples);
    Open(dir / "ramp.wav", 100);
    loop.RunUntil([this] { return times.size() == 3; }, 1min);
    // The third completion has handed the buffer back, so the device holds it again here. The
    // fourth buffer must still begin with sample 300.
    device->Reset();
    device->Close();
    Reopen(100);
    loop.RunUntil([this] { return times.size() == 4; }, 1min);
    ASSERT_EQ(received.size(), 400u);
    for (std::size_t i = 0; i < 400; ++i) ASSERT_EQ(received[i], static_cast<std::int16_t>(i));
}

TEST_F(FileDevice, ResetTakesBackAPostedCompletionAndItsSamplesComeNextTime) {
    std::vector<std::int16_t> samples(1000);
    // Counting from 1 tells the first sample from the zeros the buffer is filled with.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i + 1);
    WriteWav(dir / "ramp.wav", 22050, 1, samples);
    Open(dir / "ramp.wav", 100);
    // The loop has not run since Start, so no completion has been delivered yet.
    device->Reset();
    device->Close();
    // The condition is never met, so the loop runs up to the limit and a completion left behind
    // would have time to arrive.
    loop.RunUntil([] { return false; }, 1s);
    EXPECT_TRUE(received.empty());
    Reopen(100);
    loop.RunUntil([this] { return times.size() == 1; }, clock.Now() + 1s);
    ASSERT_EQ(received.size(), 100u);
    EXPECT_EQ(received[0], 1);
}

// A way to spoil a recording and the reason expected at the end of the message. The lambdas
// capture nothing, so they convert to the plain function pointer.
struct BadFile {
    const char* name;
    const char* reason;
    void (*make)(const fs::path& path);
};

class BadRecording : public FileDevice, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadRecording, IsReportedInRussianNamingTheFile) {
    const fs::path path = dir / "take.wav";
    GetParam().make(path);
    // Constructed outside the try block: a bad file has to be reported by Open, not by the
    // constructor.
    FileCaptureDevice file(loop, path.string());
    try {
        file.Open(CaptureFormat{}, [](std::span<std::int16_t>) {}, {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Нет звукового входа «" + path.string() + "»: " + GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileDevice, BadRecording,
    ::testing::Values(
        BadFile{"Missing", "файл не найден", [](const fs::path&) {}},
        BadFile{"NotSound", "формат файла не распознан",
                [](const fs::path& p) { std::ofstream(p) << "Участник №\tВремя\r\n"; }},
        BadFile{"Empty", "файл пуст", [](const fs::path& p) { std::ofstream{p}; }},
        BadFile{"Folder", "это папка, а не файл", [](const fs::path& p) { fs::create_directory(p); }},
        BadFile{"RateOfOneHertz", "частота записи 1 Гц не поддерживается: допустимо от 1000 до 768000 Гц",
                [](const fs::path& p) { WriteWav(p, 1, 1, std::vector<std::int16_t>(44, 7)); }},
        BadFile{"RateTooLow", "частота записи 999 Гц не поддерживается: допустимо от 1000 до 768000 Гц",
                [](const fs::path& p) { WriteWav(p, 999, 1, std::vector<std::int16_t>(44, 7)); }},
        BadFile{"RateTooHigh", "частота записи 768001 Гц не поддерживается: допустимо от 1000 до 768000 Гц",
                [](const fs::path& p) { WriteWav(p, 768001, 2, std::vector<std::int16_t>(44, 7)); }},
        BadFile{"CutShort", "файл повреждён",
                [](const fs::path& p) {
                    WriteWav(p, 22050, 1, std::vector<std::int16_t>(1000, 7));
                    // 30 bytes end inside the format description of the WAV header, before any
                    // sample.
                    fs::resize_file(p, 30);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The form on a recording: a replay of a loud stretch counts every loud sample, whatever the buffer.
class Replay : public FileDevice, public ::testing::WithParamInterface<int> {};

TEST_P(Replay, TheMeterCountsEveryLoudSampleOfTheRecording) {
    std::vector<std::int16_t> samples(22050 * 3, 0);
    // 777 samples at -12000, well above the silence around them; the count must come out the same
    // however the buffers divide the stretch.
    std::fill(samples.begin() + 30'000, samples.begin() + 30'777, std::int16_t{-12000});
    samples.back() = 2000;
    WriteWav(dir / "ride.wav", 22050, 1, samples);
    // Declared before the form that is given it, so it is destroyed after the form.
    FileCaptureDevice file(loop, (dir / "ride.wav").string());
    test::FakeDialogs dialogs;
    MainForm form(FormEnv{loop, dialogs, file});
    form.OnCreate();
    form.Ui().bufferSlider.SetPosition(GetParam());
    form.OpenCapture();
    ASSERT_TRUE(loop.RunUntil([&] { return file.Ended(); }, 1h));
    EXPECT_EQ(form.Heard().HitCount(), 777);
    // The level is that of the last sample metered. If the 66150 samples fill whole buffers, that
    // is the final 2000, with level 20 - 9 = 11; otherwise zeros pad the last buffer and silence
    // reads 9.
    const bool endsOnLastSample =
        samples.size() % static_cast<std::size_t>(form.Capture().BufferSamples()) == 0;
    EXPECT_EQ(form.Heard().Level(), endsOnLastSample ? 11 : 9);
    form.CloseCapture();
    EXPECT_FALSE(form.Capture().Live());
}

// The values are slider positions, not sample counts; the test asks the form for the resulting
// buffer size.
INSTANTIATE_TEST_SUITE_P(FileDevice, Replay, ::testing::Values(0, 1, 10),
                         [](const auto& info) { return "Buffer" + std::to_string(info.param); });

}  // namespace
}  // namespace korvane::audio
