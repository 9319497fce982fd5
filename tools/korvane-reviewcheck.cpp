// korvane-reviewcheck: what the review of a ride costs: opening it (the envelope of the whole
// recording built once), the memory the envelope keeps, drawing it whole, and the redraws while zooming
// and panning, in a window of 1000 x 400 without a display.
//
//     korvane-reviewcheck RECORDING      (korvane-retimecheck --write FILE makes a 60-minute one)

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "audio/SoundEnvelope.h"
#include "qt/ReviewView.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: korvane-reviewcheck RECORDING\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto opened = std::chrono::steady_clock::now();
    std::shared_ptr<const korvane::audio::SoundEnvelope> envelope;
    try {
        envelope = std::make_shared<const korvane::audio::SoundEnvelope>(
            korvane::audio::SoundEnvelope::OfRecording(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvane-reviewcheck: %s\n", e.what());
        return 2;
    }
    korvane::ReviewView view;
    view.resize(1000, 400);
    view.SetEnvelope(envelope);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    const double openMs = Ms(std::chrono::steady_clock::now() - opened);
    const double minutes = static_cast<double>(envelope->Samples()) / 22050 / 60;
    std::printf("recording: %.1f min, %lld samples (%.1f MB as 16-bit samples)\n", minutes,
                static_cast<long long>(envelope->Samples()),
                static_cast<double>(envelope->Samples()) * 2 / 1e6);
    std::printf("envelope: %zu levels, %.1f MB resident\n", envelope->Levels(),
                static_cast<double>(envelope->Bytes()) / 1e6);
    std::printf("opened and drawn whole: %.0f ms\n", openMs);

    // Zooming in from the whole ride to a few buffers about the middle, then panning at that zoom and at
    // a minute's view: the slowest redraw counts.
    const double whole = static_cast<double>(envelope->Samples()) / 22050;
    double worst = 0;
    int redraws = 0;
    for (double span = whole; span > 0.02; span *= 0.8) {
        view.ShowSpan(whole / 2 - span / 2, span);
        const auto start = std::chrono::steady_clock::now();
        view.render(&image);
        worst = std::max(worst, Ms(std::chrono::steady_clock::now() - start));
        ++redraws;
    }
    for (const double span : {0.05, 60.0, 600.0}) {
        for (double first = 0; first < whole - span; first += whole / 50) {
            view.ShowSpan(first, span);
            const auto start = std::chrono::steady_clock::now();
            view.render(&image);
            worst = std::max(worst, Ms(std::chrono::steady_clock::now() - start));
            ++redraws;
        }
    }
    std::printf("slowest of %d redraws while zooming and panning: %.2f ms\n", redraws, worst);
    return 0;
}
