#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "app/MainForm.h"
#include "support/FormFixture.h"

namespace korvane::test {

// A fixed real time for tests: 2026-12-22 13:03:05 UTC.
inline std::chrono::system_clock::time_point TestEpoch() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'797'944'585));
}

// The form's real time follows its loop's simulated time from TestEpoch() + `offset`: the journal's real
// times then tell the same story as the ride's clock.
inline void RealTimeFollowsLoop(FormFixture& fx, std::chrono::milliseconds offset = {}) {
    ui::SimClock& clock = fx.clock;
    fx.form->Journal().SetWallClock([&clock, offset] {
        return TestEpoch() + offset +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(clock.Now());
    });
}

// Answers a restore question as the operator who wants the ride back as it stood: Yes for a ride that
// was stopped, "stand stopped at the last known moment" for one that was running.
inline void AnswerRestoreStopped(FakeDialogs& dialogs) {
    dialogs.answerYes = true;
    dialogs.answerChoice = 1;
}

// Plays a ride on a form the way the operator and the line sensor do, through the form's own code: Start
// and Stop are its buttons, a pass is a click of sound that the fake capture device delivers and the
// real detector tick registers while the loop runs in simulated time, and typing goes through the grid
// as the operator's edit.
class RideDriver {
  public:
    static constexpr std::int16_t kLoud = 20000;  // level 191: above every sensitivity's threshold
    static constexpr std::int16_t kRest = 0;
    static constexpr int kClickSamples = 60;

    explicit RideDriver(FormFixture& fx) : fx_(fx), f_(*fx.form) {
        fx_.device.Stream([this](std::int64_t) { return NextSample(); });
    }
    RideDriver(const RideDriver&) = delete;
    RideDriver& operator=(const RideDriver&) = delete;
    ~RideDriver() { fx_.device.Stream({}); }

    void Start() { Press(f_.Ui().startButton); }
    void Stop() { Press(f_.Ui().stopButton); }

    // The ride goes on for a span of simulated time.
    void RunFor(ui::Nanos span) { fx_.RunFor(span); }

    // The sensor clicks as soon as the dead time of the last pass allows a new one, and the ride runs
    // until the detector has stamped it. The time text in the pass log ("" when nothing was stamped).
    std::string Pass() {
        using namespace std::chrono_literals;
        fx_.loop.RunUntil([&] { return f_.Detector().DeadLeft() == 0; }, fx_.clock.Now() + 2s);
        const int row = f_.CurrentRide().NextRow();
        clickPending_ = true;
        if (!fx_.loop.RunUntil([&] { return f_.CurrentRide().NextRow() > row; }, fx_.clock.Now() + 2s)) {
            ADD_FAILURE() << "no pass was stamped";
            return {};
        }
        return f_.Ui().passLog.Cell(1, row);
    }

    // A sound of `samples` loud samples begins with the next sample filled, whatever comes of it.
    void Sound(int samples) {
        clickPending_ = true;
        soundSamples_ = samples;
    }

    // The operator types into the pass log.
    void Type(int col, int row, const std::string& text) { f_.Ui().passLog.UserEdit(col, row, text); }

  private:
    void Press(ui::Button& button) {
        fx_.loop.Dispatch([&] { button.Click(); });
        fx_.loop.ProcessMessages();
    }

    // The click begins with the first sample filled after it was asked for.
    std::int16_t NextSample() {
        if (clickPending_) {
            clickPending_ = false;
            clickLeft_ = std::exchange(soundSamples_, kClickSamples);
        }
        if (clickLeft_ == 0) return kRest;
        --clickLeft_;
        return kLoud;
    }

    FormFixture& fx_;
    MainForm& f_;
    bool clickPending_ = false;
    int clickLeft_ = 0;
    int soundSamples_ = kClickSamples;
};

}  // namespace korvane::test
