#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/JournalFile.h"
#include "store/JournalFormat.h"
#include "store/RideRecorder.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch(const char* name) {
    const char* dir = std::getenv("KORVANE_BENCH_DIR");
    return fs::path(dir != nullptr ? dir : fs::temp_directory_path().string()) / name;
}

std::vector<std::int16_t> Sound(std::size_t n) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>((i * 2654435761u) >> 16);
    return v;
}

// What a pass costs the detector tick: one journal line, written and flushed to the disk.
void BM_JournalPass(benchmark::State& state) {
    const fs::path path = Scratch("bench.journal");
    fs::remove(path);
    korvane::JournalFile file;
    if (file.Create(path) != 0) {
        state.SkipWithError("cannot create the journal");
        return;
    }
    korvane::JournalContents::Clock clock;
    clock.elapsedText = "00:12:07";
    clock.hundredthsText = ":45";
    clock.leftText = "00:47:52";
    clock.leftHundredthsText = ":55";
    int row = 1;
    for (auto _ : state) {
        const std::string line = korvane::JournalPassLine(row++, "00:12:07:45", 727.345215, clock);
        if (file.Append(line) != 0) state.SkipWithError("write failed");
    }
    file.Close();
    fs::remove(path);
}
BENCHMARK(BM_JournalPass)->Unit(benchmark::kMicrosecond);

// What a capture buffer costs the loop thread with the recorder: a copy into its queue.
void BM_RecorderPush(benchmark::State& state) {
    const fs::path path = Scratch("bench-push.flac");
    const auto block = Sound(static_cast<std::size_t>(state.range(0)));
    korvane::RideRecorder recorder;
    if (!recorder.Open(path)) {
        state.SkipWithError("cannot open the recording");
        return;
    }
    for (auto _ : state) recorder.Push(block);
    state.counters["dropped"] = static_cast<double>(recorder.SamplesDropped());
    recorder.Close();
    fs::remove(path);
}
// As much sound as the queue holds, faster than any capture delivers it: nothing is dropped, and the
// writer is left no more than that to finish.
BENCHMARK(BM_RecorderPush)
    ->Arg(100)
    ->Iterations(korvane::RideRecorder::kDefaultQueueSamples / 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecorderPush)
    ->Arg(5100)
    ->Iterations(korvane::RideRecorder::kDefaultQueueSamples / 5100)
    ->Unit(benchmark::kMicrosecond);

// The alternative: encoding and writing on the loop thread itself.
void BM_FlacWriteOnTheLoopThread(benchmark::State& state) {
    const fs::path path = Scratch("bench-direct.flac");
    const auto block = Sound(static_cast<std::size_t>(state.range(0)));
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        state.SkipWithError("cannot open the recording");
        return;
    }
    for (auto _ : state) sf_write_short(file, block.data(), static_cast<sf_count_t>(block.size()));
    sf_close(file);
    fs::remove(path);
}
BENCHMARK(BM_FlacWriteOnTheLoopThread)->Arg(100)->Arg(5100)->Unit(benchmark::kMicrosecond);

}  // namespace
