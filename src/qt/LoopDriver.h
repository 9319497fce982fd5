#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>

#include "ui/EventLoop.h"

namespace korvane::qt {

// Runs the form's loop in real time inside Qt's: one single-shot timer sleeps until the loop's next
// deadline, serves everything due and sleeps again. Nothing due, nothing armed: an idle window uses no
// CPU. A post from another thread (the sound source) wakes the driver with a queued call, unless it is a
// feed message the armed wake-up serves in time; the loop itself is only ever served on this object's
// thread.
class LoopDriver : public QObject {
    Q_OBJECT
  public:
    explicit LoopDriver(ui::EventLoop& loop, QObject* parent = nullptr);
    // Whatever posts to the loop must have stopped before the driver goes.
    ~LoopDriver() override;

    // Serves what is due and re-arms for the next deadline; also run after every user action.
    void Serve();
    // Arms the timer for the loop's next deadline, or stops it when nothing is pending.
    void Rearm();

    bool Armed() const { return timer_.isActive(); }
    int ArmedDelayMs() const { return timer_.isActive() ? timer_.interval() : -1; }

  private:
    ui::EventLoop& loop_;
    QTimer timer_;
    // Many posts in a row need one wake-up, not one queued call each.
    std::atomic<bool> wakePending_{false};
    // The deadline the running timer was started for.
    ui::Nanos armedFor_{};
    // Serve calls now running (more than one when a handler waits in a loop of its own).
    int serving_ = 0;
    // Whether the thread's event dispatcher tells the driver when a nested loop is about to sleep.
    bool nestedLoopsArm_ = false;
};

}  // namespace korvane::qt
