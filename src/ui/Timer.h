#pragma once

#include <functional>
#include <string>

#include "ui/Clock.h"

namespace korvane::ui {

class EventLoop;

// An interval timer served by the loop. Deadlines are start + k * Interval from the loop's clock, so
// lateness never accumulates, and ticks that fell due while the loop was busy are all delivered.
class Timer {
  public:
    Timer(EventLoop& loop, std::string name, Nanos interval);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    const std::string& Name() const { return name_; }
    Nanos Interval() const { return interval_; }
    bool Enabled() const { return enabled_; }
    // Enabling a stopped timer starts its interval afresh; enabling a running one changes nothing.
    void SetEnabled(bool on);
    // Enables a stopped timer with its interval counted from `start`, so timers started together share
    // one grid; a running timer is left as it is.
    void EnableFrom(Nanos start);
    Nanos NextDeadline() const { return deadline_; }
    // Moves the next tick of a running timer; the ticks after it follow at the interval from there.
    void SetNextDeadline(Nanos when);

    std::function<void()> OnTimer;

  private:
    friend class EventLoop;

    EventLoop& loop_;
    std::string name_;
    Nanos interval_;
    bool enabled_ = false;
    Nanos deadline_{0};
};

}  // namespace korvane::ui
