#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "store/RideRecorder.h"
#include "support/TempDataHome.h"

#include "support/CaseNames.h"
namespace korvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::int16_t> Noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::int16_t> v(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& s : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = static_cast<std::int16_t>(x & 0xFFFF);
    }
    if (n > 2) {
        v[0] = -32768;
        v[1] = 32767;
    }
    return v;
}

struct ReadBack {
    SF_INFO info{};
    std::vector<std::int16_t> samples;
};

ReadBack Read(const fs::path& path) {
    ReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    if (f == nullptr) return r;
    std::vector<std::int16_t> block(4096);
    sf_count_t n;
    while ((n = sf_read_short(f, block.data(), static_cast<sf_count_t>(block.size()))) > 0)
        r.samples.insert(r.samples.end(), block.begin(), block.begin() + n);
    sf_close(f);
    return r;
}

// Waits, with a generous bound, for the writer thread to reach a state.
template <class Pred>
bool Eventually(Pred pred) {
    for (int i = 0; i < 10000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

struct BlockCase {
    const char* name;
    std::vector<std::size_t> blocks;
    std::size_t queue = RideRecorder::kDefaultQueueSamples;
};

class RecorderBlocks : public ::testing::TestWithParam<BlockCase> {
  protected:
    test::TempDataHome home_;
};

TEST_P(RecorderBlocks, ReadBackSampleForSample) {
    const fs::path path = home_.Root() / "ride.flac";
    std::vector<std::int16_t> sent;
    {
        RideRecorder recorder;
        ASSERT_TRUE(recorder.Open(path, GetParam().queue));
        std::uint32_t seed = 1;
        for (std::size_t n : GetParam().blocks) {
            const auto block = Noise(n, seed++);
            recorder.Push(block);
            sent.insert(sent.end(), block.begin(), block.end());
            // Keep within the queue: this test is about the file, not about overflow.
            ASSERT_TRUE(Eventually(
                [&] { return recorder.SamplesWritten() + GetParam().queue >= sent.size() + 5100; }));
        }
        recorder.Close();
        EXPECT_EQ(recorder.SamplesDropped(), 0u);
        EXPECT_FALSE(recorder.TakeProblem());
    }
    if (sent.empty()) {
        EXPECT_FALSE(fs::exists(path));
        return;
    }
    const ReadBack r = Read(path);
    EXPECT_EQ(r.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(r.info.samplerate, 22050);
    EXPECT_EQ(r.info.channels, 1);
    EXPECT_EQ(r.info.frames, static_cast<sf_count_t>(sent.size()));
    EXPECT_EQ(r.samples, sent);
}

INSTANTIATE_TEST_SUITE_P(
    RideRecorder, RecorderBlocks,
    ::testing::Values(BlockCase{"Nothing", {}}, BlockCase{"OneSample", {1}},
                      BlockCase{"SmallestBuffers", std::vector<std::size_t>(300, 100)},
                      BlockCase{"LargestBuffers", std::vector<std::size_t>(30, 5100)},
                      BlockCase{"MixedSizes", {100, 5100, 1, 600, 4099, 2600, 8192, 8193, 3}},
                      BlockCase{"BlocksWrapAroundASmallQueue", std::vector<std::size_t>(50, 3100), 7000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RideRecorder, TheWriterWakesForATenthOfASecondOfSoundNotForEveryBlock) {
    test::TempDataHome home;
    const fs::path path = home.Root() / "ride.flac";
    std::vector<std::int16_t> sent;
    RideRecorder recorder;
    // Only the waiting sound wakes the writer here, so the count does not depend on how long this takes.
    recorder.SetFlushInterval(std::chrono::hours(1));
    ASSERT_TRUE(recorder.Open(path));
    // A second of capture at the smallest buffer: 220 blocks, each with time for the writer to wake.
    for (std::uint32_t b = 0; b < 220; ++b) {
        const auto block = Noise(100, b + 1);
        recorder.Push(block);
        sent.insert(sent.end(), block.begin(), block.end());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    recorder.Close();
    // Once for each tenth of a second of sound, and once more to finish the file.
    EXPECT_LE(recorder.WriterWakes(), sent.size() / RideRecorder::kFlushSamples + 2);
    EXPECT_EQ(Read(path).samples, sent);
}

TEST(RideRecorder, ACrashLosesNoMoreThanTheEncodersBlockOnceTheWriterHadItsTime) {
    test::TempDataHome home;
    const fs::path path = home.Root() / "ride.flac";
    std::vector<std::int16_t> sent;
    RideRecorder recorder;
    ASSERT_TRUE(recorder.Open(path));
    auto push = [&](std::size_t n, std::uint32_t seed) {
        const auto block = Noise(n, seed);
        recorder.Push(block);
        sent.insert(sent.end(), block.begin(), block.end());
    };
    // Less than wakes the writer by its amount: it still goes down within the writer's interval.
    push(1000, 1);
    ASSERT_TRUE(Eventually([&] { return recorder.SamplesWritten() == sent.size(); }));
    for (std::uint32_t b = 0; b < 300; ++b) push(100, b + 2);
    ASSERT_TRUE(Eventually([&] { return recorder.SamplesWritten() == sent.size(); }));
    // The file as a crash here would leave it: what the encoder had put out, in the order it came.
    const fs::path crashed = home.Root() / "crashed.flac";
    fs::copy_file(path, crashed);
    const ReadBack r = Read(crashed);
    EXPECT_GE(r.samples.size() + 1152, sent.size()) << "the fastest encoding holds 1152 samples a block";
    ASSERT_LE(r.samples.size(), sent.size());
    EXPECT_TRUE(std::equal(r.samples.begin(), r.samples.end(), sent.begin()));
    recorder.Close();
    EXPECT_EQ(Read(path).samples, sent);
}

TEST(RideRecorder, SoundLostToAStalledDiskBecomesSilenceSoLaterSamplesKeepTheirPlace) {
    test::TempDataHome home;
    const fs::path path = home.Root() / "ride.flac";
    std::atomic<bool> stalled{true};
    const auto a = Noise(500, 1), b = Noise(2000, 2), c = Noise(300, 3), d = Noise(700, 4);
    {
        RideRecorder recorder;
        recorder.SetBeforeWrite([&] {
            while (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        ASSERT_TRUE(recorder.Open(path, 1000));
        recorder.Push(a);  // fits
        recorder.Push(b);  // more than the queue holds: dropped
        recorder.Push(c);  // behind dropped sound: dropped too
        EXPECT_EQ(recorder.SamplesDropped(), 2300u);
        stalled = false;
        ASSERT_TRUE(Eventually([&] { return recorder.SamplesWritten() == 2800; }));
        recorder.Push(d);
        recorder.Close();
        EXPECT_FALSE(recorder.TakeProblem());
    }
    std::vector<std::int16_t> want(a);
    want.resize(2800, 0);
    want.insert(want.end(), d.begin(), d.end());
    EXPECT_EQ(Read(path).samples, want);
}

TEST(RideRecorder, PushNeverWaitsForAStalledDisk) {
    test::TempDataHome home;
    std::atomic<bool> stalled{true};
    RideRecorder recorder;
    recorder.SetBeforeWrite([&] {
        while (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(recorder.Open(home.Root() / "ride.flac", 22050));
    // A minute of capture while the writer is stuck: every push returns; the queue takes one second.
    const auto block = Noise(2205, 9);
    for (int i = 0; i < 600; ++i) recorder.Push(block);
    EXPECT_GE(recorder.SamplesDropped(), 600u * 2205 - 22050 - 8192);
    stalled = false;
    recorder.Close();
    // What was dropped went down as silence: the file is as long as the capture.
    EXPECT_EQ(recorder.SamplesWritten(), 600u * 2205);
}

// A device that is always full: the recording waits for space, losing sound, and says at its end that
// the file could not be finished.
TEST(RideRecorder, ADiskThatStaysFullIsToldAtTheEnd) {
    RideRecorder recorder;
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (!recorder.RecordInto(fd, "/dev/full")) {
        EXPECT_EQ(recorder.TakeProblem(),
                  "Не удалось начать запись звука заезда «/dev/full»: на диске нет места. "
                  "Хронометраж продолжается без записи.");
        return;
    }
    recorder.Push(Noise(5100, 5));
    ASSERT_TRUE(Eventually([&] { return recorder.Losing(); }));
    EXPECT_FALSE(recorder.HasProblem()) << "a full disk does not stop the recording";
    recorder.Close();
    EXPECT_EQ(recorder.TakeProblem(),
              "Диск заполнен: запись звука заезда остановлена. Хронометраж продолжается.");
    EXPECT_FALSE(recorder.TakeProblem());  // once
}

struct FullDiskCase {
    const char* name;
    // Encoded bytes the recorder may keep for the disk: little, so sound is lost, or plenty.
    std::size_t maxPending;
    bool soundLost;
};

class RecorderFullDisk : public ::testing::TestWithParam<FullDiskCase> {
  protected:
    test::TempDataHome home_;
};

// The disk fills during the ride and empties again: the recording goes on, and sample n of the file is
// still n / 22050 s into the capture; what could not be kept is silence.
TEST_P(RecorderFullDisk, GoesOnWhenSpaceReturnsAndKeepsEverySamplesPlace) {
    const fs::path path = home_.Root() / "ride.flac";
    std::atomic<bool> full{false};
    const auto a = Noise(5000, 1), b = Noise(30000, 2), c = Noise(7000, 3);
    RideRecorder recorder;
    recorder.SetWriteFault([&] { return full ? ENOSPC : 0; });
    recorder.SetMaxPendingBytes(GetParam().maxPending);
    ASSERT_TRUE(recorder.Open(path));
    recorder.Push(a);
    ASSERT_TRUE(Eventually([&] { return recorder.SamplesWritten() == a.size(); }));
    full = true;
    for (std::size_t i = 0; i < b.size(); i += 1000)
        recorder.Push(std::span<const std::int16_t>(b).subspan(i, 1000));
    ASSERT_TRUE(Eventually([&] { return recorder.Losing(); }));
    ASSERT_TRUE(Eventually(
        [&] { return recorder.SamplesWritten() + recorder.SamplesDropped() >= a.size() + b.size(); }));
    EXPECT_EQ(recorder.SamplesDropped() > 0, GetParam().soundLost);
    full = false;
    ASSERT_TRUE(Eventually([&] { return !recorder.Losing(); })) << "the recording never caught up";
    recorder.Push(c);
    recorder.Close();
    EXPECT_FALSE(recorder.TakeProblem());

    const ReadBack r = Read(path);
    ASSERT_EQ(r.samples.size(), a.size() + b.size() + c.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), r.samples.begin()));
    EXPECT_TRUE(std::equal(c.begin(), c.end(), r.samples.end() - static_cast<std::ptrdiff_t>(c.size())));
    // The sound of the full disk: what was kept, then silence for what was lost.
    const auto mid = r.samples.begin() + static_cast<std::ptrdiff_t>(a.size());
    const std::size_t kept =
        static_cast<std::size_t>(std::mismatch(b.begin(), b.end(), mid).first - b.begin());
    EXPECT_EQ(kept == b.size(), !GetParam().soundLost);
    EXPECT_TRUE(std::all_of(mid + static_cast<std::ptrdiff_t>(kept),
                            mid + static_cast<std::ptrdiff_t>(b.size()),
                            [](std::int16_t v) { return v == 0; }));
}

INSTANTIATE_TEST_SUITE_P(RideRecorder, RecorderFullDisk,
                         ::testing::Values(FullDiskCase{"KeptInMemory", RideRecorder::kMaxPendingBytes,
                                                        false},
                                           FullDiskCase{"LostBecomesSilence", 2000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RideRecorder, AFolderThatIsNotThereIsReported) {
    test::TempDataHome home;
    RideRecorder recorder;
    const fs::path path = home.Root() / "missing" / "ride.flac";
    EXPECT_FALSE(recorder.Open(path));
    EXPECT_EQ(recorder.TakeProblem(),
              "Не удалось начать запись звука заезда «" + path.string() +
                  "»: нет такого файла или папки. Хронометраж продолжается без записи.");
    recorder.Push(Noise(100, 1));
    recorder.Close();
}

struct PlantedCase {
    const char* name;
    // Whether the link's target exists (with this text) or dangles.
    bool targetExists;
};

class RecorderPlantedLink : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(RecorderPlantedLink, IsNeverFollowedNorReplaced) {
    test::TempDataHome home;
    const fs::path folder = home.Root();
    const fs::path target = folder / "elsewhere" / "target";
    fs::create_directories(target.parent_path());
    if (GetParam().targetExists) std::ofstream(target) << "keep";
    const fs::path name = folder / "ride.flac";
    fs::create_symlink(target, name);
    RideRecorder recorder;
    EXPECT_FALSE(recorder.Open(name));
    EXPECT_EQ(recorder.TakeProblem(), "Не удалось начать запись звука заезда «" + name.string() +
                                          "»: под этим именем уже есть файл или ссылка. Хронометраж "
                                          "продолжается без записи.");
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(fs::exists(target), GetParam().targetExists);
    if (GetParam().targetExists) {
        std::ifstream in(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    }
}

INSTANTIATE_TEST_SUITE_P(RideRecorder, RecorderPlantedLink,
                         ::testing::Values(PlantedCase{"Dangling", false}, PlantedCase{"ToAFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
