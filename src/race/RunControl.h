#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvane {

// Run control: whether the run is idle, armed for an autostart, running or stopped, and whether the
// next Start resumes the countdown. Holds the clicks that come while the capture's close waits for its
// buffer, to be run in order once that close is done.
class RunControl {
  public:
    enum class State { Idle, Armed, Running, Stopped };
    using Click = std::function<void()>;

    State CurrentState() const;
    // The countdown stopped and the next Start resumes it (until a reset).
    bool Paused() const { return paused_; }
    // The capture is open for an armed autostart, so Start finds it open.
    bool CaptureByAutostart() const { return byAutostart_; }

    // Transitions.
    void Started();
    void Stopped();
    void Armed() { byAutostart_ = true; }
    void Disarmed() { byAutostart_ = false; }
    // A reset: the next Start begins a fresh ride.
    void Reset() { paused_ = false; }
    // A ride brought back from its journal: Start resumes its countdown.
    void Restored() { paused_ = true; }

    // A click that comes while the capture's close waits is held (true); otherwise it runs now (false).
    // The close pumps the loop while it waits: a click served in there would open or close the one
    // capture in the middle of its own close.
    bool HoldClick(bool captureClosing, Click click);
    // The held clicks, in the order given, once the close is done; none while it still waits.
    std::vector<Click> ReleaseHeldClicks(bool captureClosing);

  private:
    bool running_ = false;
    bool paused_ = false;
    bool byAutostart_ = false;
    std::vector<Click> heldClicks_;
};

// The ride length as a whole number of minutes: decimal digits only, within the 32-bit range. Throws
// korvane::Error otherwise.
std::int32_t ParseRideMinutes(const std::string& text);

// Detector ticks that absorb the sound an autostart heard, for a buffer of `bufferSamples`.
std::int32_t AutostartDeadTicks(std::int32_t bufferSamples);

}  // namespace korvane
