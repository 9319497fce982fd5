#pragma once

#include <memory>

#include "app/MainForm.h"
#include "audio/FakeCaptureDevice.h"
#include "support/FakeDialogs.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace korvane::test {

// The form headless, in simulated time, with a fake sound source and scripted dialogs.
struct FormFixture {
    explicit FormFixture(std::string decimalSeparator = ",", bool create = true)
        : loop(clock),
          device(loop),
          form(std::make_unique<MainForm>(FormEnv{loop, dialogs, device, std::move(decimalSeparator)})) {
        if (create) form->OnCreate();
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
    std::unique_ptr<MainForm> form;
};

}  // namespace korvane::test
