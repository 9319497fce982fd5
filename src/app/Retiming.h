#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/JournalContents.h"
#include "store/RetimeSettings.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"

namespace korvane {

class MainForm;

// One pass the detector stamped during a re-timing.
struct RetimedPass {
    std::int32_t row = 0;
    // The time as the pass log shows it.
    std::string time;
    // The detector tick that stamped it, from the recording's first sample.
    ui::Nanos tick{0};
    // The moment of its first loud sample, in seconds from the Start.
    double exactSeconds = 0.0;

    bool operator==(const RetimedPass&) const = default;
};

// A stretch of the recording, from its first sample, during which the signal-length filter blocked every
// pass.
struct BlockedSpan {
    ui::Nanos from{0};
    ui::Nanos to{0};

    bool operator==(const BlockedSpan&) const = default;
};

// Re-times a recording with the timer's own rules: the form without a window, in simulated time, with
// Start pressed (or Autostart armed) at the recording's first sample, until the recording ends or the
// clock ends the ride, then Stop. The one engine behind korvane-replay and the review of a ride.
class Retiming {
  public:
    enum class Outcome {
        Done,
        // The recording could not be opened, or a setting was refused: the dialogs were told why.
        BadInput,
        // `stop` asked for the end before the recording's end; nothing was stopped.
        Stopped,
    };
    // The numbers typed ahead: the line for pass-log row `row` (from 1, asked once per row, in order,
    // when the row is about to be stamped), or nothing. A line "-" strikes the row's crossing once it is
    // stamped.
    using NumberFor = std::function<std::optional<std::string>(std::int32_t row)>;
    // Asked at each detector tick: true ends the re-timing there.
    using StopAsked = std::function<bool()>;

    // The numbers file's line that strikes its crossing, and how a struck row's number is printed.
    static constexpr const char* kStrikeLine = "-";

    // The messages the form would show go to `dialogs` (which answers the save dialogs of exports run on
    // Form() after Run).
    Retiming(std::string recording, ui::Dialogs& dialogs);
    ~Retiming();
    Retiming(const Retiming&) = delete;
    Retiming& operator=(const Retiming&) = delete;

    // Runs the whole ride once; a Retiming runs once.
    Outcome Run(const RetimeSettings& settings, NumberFor numbers = {}, StopAsked stop = {});

    // The form as the ride left it: its pass log, lap table, export buttons.
    MainForm& Form();
    const MainForm& Form() const;
    // Runs a click or other handler on the form as the loop would, then everything it leaves due.
    void Dispatch(const std::function<void()>& handler);

    // Every stamped pass in the order stamped.
    const std::vector<RetimedPass>& Passes() const;
    // The filter's blocks, in time order (none with the filter off).
    const std::vector<BlockedSpan>& BlockedSpans() const;
    // The detector tick's period.
    ui::Nanos DetectorTick() const;
    // The errors shown so far.
    int Errors() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane
