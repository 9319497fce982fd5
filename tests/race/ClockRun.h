#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "support/FormFixture.h"

namespace korvane::test {

using namespace std::chrono_literals;

// What a correct clock shows, worked out from the running time alone: 64 counting ticks a second, each
// worth 1.56 hundredths.
inline constexpr ui::Nanos kTick = 15625us;

inline std::string HmsText(std::int64_t seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

inline std::string PassTextAfterTicks(std::int64_t ticks) {
    char hundredths[8];
    std::snprintf(hundredths, sizeof hundredths, ":%02d", static_cast<int>(ticks % 64 * 156 / 100));
    return HmsText(ticks / 64) + hundredths;
}

// The moment a timer's tick was due, read inside its handler.
inline ui::Nanos DueAt(const ui::Timer& t) {
    return t.NextDeadline() - t.Interval();
}

// The form in simulated time with the run's moments on record: every one-second tick's displays, and the
// counting ticks the running time so far is worth.
struct ClockRun {
    struct Shown {
        std::string elapsed;
        std::string remaining;
        int progress;
        bool stopped;
        ui::Nanos at;   // when it ran
        ui::Nanos due;  // when it was due
    };

    ClockRun() {
        auto second = f.Ui().secondTick.OnTimer;
        f.Ui().secondTick.OnTimer = [this, second] {
            const ui::Nanos due = DueAt(f.Ui().secondTick);
            second();
            shown.push_back({f.Ui().elapsedLabel.Caption(), f.Ui().remainingLabel.Caption(),
                             f.Ui().rideProgress.Position(), !f.Ui().secondTick.Enabled(), fx.clock.Now(),
                             due});
        };
        auto stop = f.Ui().stopButton.OnClick;
        f.Ui().stopButton.OnClick = [this, stop] {
            // A Stop served late (after a stalled loop) freezes the count at the last tick served.
            const std::int64_t counted = TicksAt(DueAt(f.Ui().countingTick));
            // The capture gives its buffer back at once, so Stop's handshake takes no time here.
            fx.device.Complete();
            stop();
            ticksBefore = counted;
            running = false;
            stoppedAt = fx.clock.Now();
        };
    }

    void Start(const std::string& minutes) {
        f.Ui().rideLengthEdit.SetText(minutes);
        Start();
    }
    void Start() {
        f.Ui().startButton.Click();
        running = true;
        segmentStart = fx.clock.Now();
    }
    void Stop() { f.Ui().stopButton.Click(); }
    void RunFor(ui::Nanos span) { fx.RunFor(span); }
    // Runs until the clock stops itself, at most `limit` of simulated time.
    void RunToEnd(ui::Nanos limit) {
        fx.loop.RunUntil([this] { return !f.Ui().secondTick.Enabled(); }, fx.clock.Now() + limit);
    }

    // Counting ticks the running time up to `t` is worth.
    std::int64_t TicksAt(ui::Nanos t) const {
        if (!running) return ticksBefore;
        return ticksBefore + (t - segmentStart) / kTick;
    }

    FormFixture fx;
    MainForm& f = *fx.form;
    std::vector<Shown> shown;
    bool running = false;
    std::int64_t ticksBefore = 0;
    ui::Nanos segmentStart{0};
    ui::Nanos stoppedAt{-1};
};

}  // namespace korvane::test
