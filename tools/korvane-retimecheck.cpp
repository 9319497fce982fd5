// korvane-retimecheck: how long re-timing a whole recording takes, against aubioonset (an onset
// detector reading the same file) in the same run, and the cost of a ride's review picture.
//
//     korvane-retimecheck [RECORDING | --write FILE] [--buffer 0..10] [--runs N]
//
// Without a recording (or with --write, into FILE, which it keeps) it writes a 60-minute ride as the recorder
// keeps it (FLAC, 22050 Hz mono: a quiet line with a little noise and a rider's click every 1.5 to 20 s) into
// a scratch folder. Prints the best of N runs (5) of each, and the ratio. Profile with
//     perf record -g korvane-retimecheck --runs 3 && perf report

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PrintedDialogs.h"
#include "app/Retiming.h"
#include "ui/Dialogs.h"

namespace {

using korvane::tools::PrintedDialogs;

// A 60-minute ride: noise of a few hundredths of full scale, clicks of 60 samples.
bool WriteRide(const std::string& path) {
    constexpr int kRate = 22050;
    constexpr std::int64_t kLength = std::int64_t{kRate} * 3600;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::mt19937 random(60);
    std::uniform_int_distribution<int> noise(-250, 250);
    std::uniform_real_distribution<double> gap(1.5, 20.0);
    std::int64_t nextClick = kRate;
    std::vector<std::int16_t> block(65536);
    for (std::int64_t at = 0; at < kLength;) {
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), kLength - at);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t s = at + i;
            if (s >= nextClick + 60) nextClick += static_cast<std::int64_t>(gap(random) * kRate);
            block[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(s >= nextClick && s < nextClick + 60 ? 20000 : noise(random));
        }
        sf_write_short(file, block.data(), n);
        at += n;
    }
    sf_close(file);
    return true;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The wall time of one aubioonset run on the file, its output thrown away; nothing when it cannot run.
std::optional<double> AubioOnset(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        // A child that cannot silence itself would print into the measurement's own output.
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("aubioonset", "aubioonset", "-i", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string recording;
    korvane::RetimeSettings settings;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--buffer" && i + 1 < argc) {
            settings.buffer = std::atoi(argv[++i]);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--write" && i + 1 < argc) {
            recording = argv[++i];
            if (!WriteRide(recording)) return 2;
        } else if (a == "--help") {
            std::printf(
                "Usage: korvane-retimecheck [RECORDING | --write FILE] [--buffer 0..10] [--runs N]\n");
            return 0;
        } else {
            recording = a;
        }
    }
    std::filesystem::path scratch;
    if (recording.empty()) {
        char folder[] = "/tmp/korvane-retimecheck-XXXXXX";
        if (!mkdtemp(folder)) return 2;
        scratch = folder;
        recording = (scratch / "ride.flac").string();
        if (!WriteRide(recording)) return 2;
    }

    PrintedDialogs dialogs("korvane-retimecheck");
    double best = 1e9;
    std::size_t passes = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        korvane::Retiming retiming(recording, dialogs);
        if (retiming.Run(settings) != korvane::Retiming::Outcome::Done) return 2;
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
        passes = retiming.Passes().size();
    }
    std::optional<double> aubio;
    for (int run = 0; run < runs; ++run) {
        const std::optional<double> took = AubioOnset(recording);
        if (took) aubio = std::min(aubio.value_or(1e9), *took);
    }
    std::printf("re-timing (buffer %d): %.1f ms, %zu passes\n", settings.buffer, best * 1000.0, passes);
    if (aubio) {
        std::printf("aubioonset:          %.1f ms\n", *aubio * 1000.0);
        std::printf("re-timing is %.1fx aubioonset's speed\n", *aubio / best);
    } else {
        std::printf("aubioonset could not be run\n");
    }
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
    return 0;
}
