// Writes the recordings of the golden replay cases into a folder: click tracks of known shape, made
// from fixed seeds so that every build writes the same samples.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

// A sound on the line: from `start` for `length` samples, a square wave of `amplitude` around the rest
// level (a click when short, a tone when long).
struct Sound {
    double start;
    double length;
    int amplitude;
};

struct Track {
    std::string name;
    double seconds;
    int rest;
    std::vector<Sound> sounds;
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
};

std::vector<std::int16_t> Render(const Track& t) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(t.seconds * kRate),
                                      static_cast<std::int16_t>(t.rest));
    for (const Sound& s : t.sounds) {
        const auto first = static_cast<std::size_t>(std::llround(s.start * kRate));
        const auto count = static_cast<std::size_t>(std::llround(s.length * kRate));
        for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
            // 2 205 Hz: ten samples a period, five up and five down.
            const int sign = (i / 5) % 2 == 0 ? 1 : -1;
            const int value = t.rest + sign * s.amplitude;
            samples[first + i] = static_cast<std::int16_t>(std::max(-32768, std::min(32767, value)));
        }
    }
    return samples;
}

bool Write(const std::string& folder, const Track& t) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = t.format;
    const std::string path = folder + "/" + t.name;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const std::vector<std::int16_t> samples = Render(t);
    const auto n = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_write_short(file, samples.data(), n) == n;
    sf_close(file);
    return ok;
}

// Clicks of random loudness at random gaps: every sensitivity hears a different subset.
Track Random(std::string name, int count, double minGap, double maxGap, int minAmp, int maxAmp,
             unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> gap(minGap, maxGap);
    std::uniform_int_distribution<int> amp(minAmp, maxAmp);
    std::uniform_real_distribution<double> len(0.002, 0.03);
    Track t{std::move(name), 0, 0, {}};
    double at = 0.7;
    for (int i = 0; i < count; ++i) {
        t.sounds.push_back({at, len(random), amp(random)});
        at += gap(random);
    }
    t.seconds = at + 1.5;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<Track> tracks;
    // Loud short clicks, gaps of 1.2 to 4 s.
    tracks.push_back(Random("clicks.wav", 40, 1.2, 4.0, 20000, 20000, 11));
    // Clicks from barely audible to loud: the sensitivity decides.
    tracks.push_back(Random("mixed.wav", 60, 0.4, 2.5, 300, 14000, 12));
    // Close pairs: the dead time decides.
    {
        Track t{"pairs.wav", 30, 0, {}};
        for (int i = 0; i < 12; ++i) {
            const double at = 1.0 + i * 2.3;
            t.sounds.push_back({at, 0.01, 15000});
            t.sounds.push_back({at + 0.12 + 0.08 * i, 0.01, 15000});
        }
        tracks.push_back(t);
    }
    // Tones of several lengths on an input resting at 0 and on one resting near +900: the filter.
    for (const int rest : {0, 900}) {
        Track t{rest == 0 ? "tones.wav" : "tones900.wav", 40, rest, {}};
        const double lengths[] = {0.05, 0.15, 0.4, 1.0, 2.0, 0.3, 0.08, 1.5};
        double at = 1.0;
        for (const double l : lengths) {
            t.sounds.push_back({at, l, 12000});
            at += l + 2.5;
        }
        tracks.push_back(t);
    }
    // A first sound a little after the start, for Autostart, then clicks.
    {
        Track t{"autostart.wav", 20, 0, {{2.3, 0.002, 18000}}};
        for (int i = 0; i < 8; ++i) t.sounds.push_back({4.0 + i * 1.9, 0.005, 18000});
        tracks.push_back(t);
    }
    // Many riders: a longer ride for the standings.
    tracks.push_back(Random("field.flac", 300, 0.35, 1.6, 16000, 22000, 13));
    tracks.back().format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    for (const Track& t : tracks)
        if (!Write(folder, t)) return 1;
    // Numbers typed ahead: a few riders in turn, some rows left empty.
    {
        std::FILE* f = std::fopen((folder + "/numbers.txt").c_str(), "wb");
        if (!f) return 1;
        const char* riders[] = {"7", "12", "3", "", "7", "12", "105", "3", "7", "", "12", "3", "105"};
        for (int i = 0; i < 400; ++i) std::fprintf(f, "%s\n", riders[i % 13]);
        std::fclose(f);
    }
    // The start list, as the window saves it: names for three of those numbers, 105 left off.
    {
        std::FILE* f = std::fopen((folder + "/riders.csv").c_str(), "wb");
        if (!f) return 1;
        std::fputs(
            "\xEF\xBB\xBFНомер,Имя,Класс/команда\r\n"
            "7,\"Ёлкин, Пётр\",Юниоры\r\n"
            "12,Щукина Юлия,\r\n"
            "3,Жуков мл.,\"Клуб \"\"Вираж\"\"\"\r\n",
            f);
        std::fclose(f);
    }
    return 0;
}
