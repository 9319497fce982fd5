#pragma once

#include <memory>
#include <string>

#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "audio/InputSources.h"
#include "support/FakeDialogs.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace korvane::test {

// The sound server's list of inputs as a test gives it.
class FakeInputDirectory : public audio::InputDirectory {
  public:
    void Follow(Listener changed) override { listener = std::move(changed); }
    Listener listener;
};

// The form headless, in simulated time, with a fake sound source and scripted dialogs.
struct FormFixture {
    // A form like the program's own window: the sound server lists `sources`, the level meter has a
    // device of its own, and options.ini is written at each change of a setting.
    struct AsTheWindow {
        audio::InputSources sources;
    };

    explicit FormFixture(std::string decimalSeparator = ",", bool create = true)
        : loop(clock),
          device(loop),
          meterDevice(loop),
          form(std::make_unique<MainForm>(FormEnv{loop, dialogs, device, std::move(decimalSeparator)})) {
        if (create) form->OnCreate();
    }

    explicit FormFixture(const AsTheWindow& window) : loop(clock), device(loop), meterDevice(loop) {
        FormEnv env{loop, dialogs, device};
        env.inputs = &inputs;
        env.meterCapture = &meterDevice;
        env.savesSettings = true;
        form = std::make_unique<MainForm>(env);
        form->OnCreate();
        inputs.listener(window.sources);
    }

    // Runs the loop in simulated time for the given span.
    void RunFor(ui::Nanos span) {
        const ui::Nanos end = clock.Now() + span;
        loop.RunUntil([] { return false; }, end);
    }

    ui::SimClock clock;
    ui::EventLoop loop;
    FakeDialogs dialogs;
    audio::FakeCaptureDevice device;
    audio::FakeCaptureDevice meterDevice;
    FakeInputDirectory inputs;
    std::unique_ptr<MainForm> form;
};

}  // namespace korvane::test
