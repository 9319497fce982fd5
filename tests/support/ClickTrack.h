#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

// A recording of a race as the line sensor gives it: silence with short loud clicks at known samples,
// 22050 samples per second, mono.
struct ClickTrack {
    static constexpr int kRate = 22050;

    std::int64_t length = 0;           // samples
    std::vector<std::int64_t> clicks;  // the first sample of each click, ascending
    int clickSamples = 60;             // 2.7 ms
    std::int16_t loud = 20000;         // level 191: above every sensitivity's threshold
    std::int16_t rest = 0;

    static std::int64_t At(double seconds) { return static_cast<std::int64_t>(seconds * kRate + 0.5); }

    // Clicks at the given moments in a recording of `seconds`.
    static ClickTrack Of(double seconds, const std::vector<double>& clickSeconds) {
        ClickTrack t;
        t.length = At(seconds);
        for (const double c : clickSeconds) t.clicks.push_back(At(c));
        return t;
    }

    // `count` clicks from 1 s on, each `minGap` to `maxGap` seconds after the one before, from a fixed seed.
    static ClickTrack Random(int count, double minGap, double maxGap, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> gap(minGap, maxGap);
        ClickTrack t;
        double at = 1.0;
        for (int i = 0; i < count; ++i) {
            t.clicks.push_back(At(at));
            at += gap(random);
        }
        t.length = At(at + 1.0);
        return t;
    }

    std::int16_t SampleAt(std::int64_t n) const {
        const auto next = std::upper_bound(clicks.begin(), clicks.end(), n);
        if (next == clicks.begin()) return rest;
        return n - *(next - 1) < clickSamples ? loud : rest;
    }

    // Samples [start, start + count), clipped to the length.
    std::vector<std::int16_t> Samples(std::int64_t start, std::int64_t count) const {
        const std::int64_t end = std::min(start + count, length);
        std::vector<std::int16_t> samples(static_cast<std::size_t>(std::max<std::int64_t>(end - start, 0)),
                                          rest);
        // The clicks that can reach into the stretch: those that start less than a click before it.
        auto c = std::lower_bound(clicks.begin(), clicks.end(), start - clickSamples + 1);
        for (; c != clicks.end() && *c < end; ++c)
            for (std::int64_t n = std::max(*c, start); n < std::min(*c + clickSamples, end); ++n)
                samples[static_cast<std::size_t>(n - start)] = loud;
        return samples;
    }

    // Writes the track, each sample repeated on every channel and at `rate` / 22050 times the rate
    // (an integer factor), in the given libsndfile format. A stretch at a time, so a day-long track
    // needs no day of memory. A floating-point file holds the samples as a recorder makes them, -1 to 1
    // full scale (libsndfile writes integers into it unscaled).
    void Write(const std::string& path, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, int channels = 1,
               int rateFactor = 1) const {
        SF_INFO info{};
        info.samplerate = kRate * rateFactor;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
        const int sub = format & SF_FORMAT_SUBMASK;
        const bool floating = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
        std::vector<std::int16_t> block;
        std::vector<float> floats;
        constexpr std::int64_t kBlock = 65536;
        for (std::int64_t start = 0; start < length; start += kBlock) {
            block.clear();
            for (const std::int16_t s : Samples(start, kBlock))
                for (int r = 0; r < rateFactor * channels; ++r) block.push_back(s);
            const auto frames = static_cast<sf_count_t>(block.size() / static_cast<std::size_t>(channels));
            sf_count_t written = 0;
            if (floating) {
                floats.assign(block.begin(), block.end());
                for (float& x : floats) x /= 32768.0f;
                written = sf_writef_float(file, floats.data(), frames);
            } else {
                written = sf_writef_short(file, block.data(), frames);
            }
            if (written != frames) {
                sf_close(file);
                throw std::runtime_error("cannot write " + path);
            }
        }
        sf_close(file);
    }
};

// The race time a detector tick stamps, worked out from the timing rules alone: the click's buffer
// completes when its last sample is due; the hits count at the first detector tick after that (a
// tick at the very same moment comes before the completion); the stamp is what the displays show
// then: whole counting ticks of 1/64 s, each worth 1.56 hundredths. Times from the Start.
struct StampRule {
    int bufferSamples;

    // Nanoseconds from the Start to the detector tick that counts the hits of sample `n`.
    std::int64_t TickAfter(std::int64_t n) const {
        const std::int64_t lastOfBuffer = (n / bufferSamples + 1) * bufferSamples;
        const std::int64_t completion = lastOfBuffer * 1'000'000'000 / ClickTrack::kRate;
        return (completion / 100'000'000 + 1) * 100'000'000;
    }

    static std::string TextAt(std::int64_t nanos) {
        const std::int64_t ticks = nanos / 15'625'000;
        const std::int64_t seconds = ticks / 64;
        char text[48];
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02d", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                      static_cast<int>(ticks % 64 * 156 / 100));
        return text;
    }

    std::string PassText(std::int64_t n) const { return TextAt(TickAfter(n)); }
};

// "HH:MM:SS:hh" in hundredths.
inline std::int64_t PassTextHundredths(const std::string& text) {
    int h = 0, m = 0, s = 0, c = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d:%d", &h, &m, &s, &c) != 4) return -1;
    return ((h * 60LL + m) * 60 + s) * 100 + c;
}

}  // namespace korvane::test
