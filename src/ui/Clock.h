#pragma once

#include <chrono>

namespace korvane::ui {

using Nanos = std::chrono::nanoseconds;

// Where the loop learns the time. The program uses the monotonic clock; tests and replay use a
// simulated one that the loop moves straight to the next due event.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual Nanos Now() const = 0;
    virtual bool Simulated() const = 0;
    // Only for a simulated clock: move to the given moment (never backwards).
    virtual void AdvanceTo(Nanos) {}
};

class SteadyClock : public Clock {
  public:
    Nanos Now() const override {
        return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
    }
    bool Simulated() const override { return false; }
};

class SimClock : public Clock {
  public:
    Nanos Now() const override { return now_; }
    bool Simulated() const override { return true; }
    void AdvanceTo(Nanos t) override {
        if (t > now_) now_ = t;
    }
    // A stalled handler in a test: time goes on while the loop does nothing.
    void Stall(Nanos d) { now_ += d; }

  private:
    Nanos now_{0};
};

}  // namespace korvane::ui
