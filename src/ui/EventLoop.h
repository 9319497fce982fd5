#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/Clock.h"

namespace korvane::ui {

class Timer;

// The form's message loop: posted messages and every timer, served on one thread, one at a time.
// Posting is the one thread-safe operation. A handler that throws has its message shown in the error
// box and the loop goes on.
class EventLoop {
  public:
    using Message = std::function<void()>;
    using ErrorSink = std::function<void(const std::string& message)>;

    explicit EventLoop(Clock& clock) : clock_(clock) {}
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    Clock& GetClock() const { return clock_; }
    Nanos Now() const { return clock_.Now(); }

    // From any thread: the message runs on the loop thread once its time has come.
    void Post(Message message) { PostAt(clock_.Now(), std::move(message)); }
    void PostAt(Nanos when, Message message);

    // From any thread: a message that only feeds what the timers' handlers read (a filled sound buffer
    // for the counters). It is served in the same place as PostAt's, before every tick due after `when`;
    // but a real-time driver need not wake for it when a tick falls due within kFeedWait after it: the
    // message is then served on that tick's wake-up, with whatever else has come in by then. `owner`
    // names it for Withdraw.
    void PostFeed(Nanos when, const void* owner, Message message);
    // Loop thread: every message of `owner` not yet dispatched is dropped.
    void Withdraw(const void* owner);

    // Runs everything already due (timers and messages), in time order; coinciding deadlines are served
    // in the order the timers were created. May be called from inside a handler. Inside a timer's handler
    // it serves posted messages only: every tick ordered before the running one has already been served,
    // and no later tick may overtake it, so ticks keep their order however long a handler takes.
    void ProcessMessages();

    // Waits for the next due event (sleeping in real time, jumping in simulated time) but never past
    // `limit`, then runs everything due. Returns false when nothing can ever fall due (simulated only).
    bool WaitAndProcess(Nanos limit);

    // Serves events until `done` holds or the clock reaches `limit`. Returns whether `done` held.
    bool RunUntil(const std::function<bool()>& done, Nanos limit);

    // The moment of the next timer deadline or posted message that can be served now, if there is one.
    std::optional<Nanos> NextEventTime();

    // Loop thread, for a real-time driver: when it has to wake next. Like NextEventTime, except that a
    // feed message a tick serves soon enough counts at that tick. The answer is kept, so that a feed
    // message posted before the driver wakes calls the wakeup only when that wake-up would be too late.
    std::optional<Nanos> ArmWake();

    // Called from the posting thread after a post, so a real-time driver can wake up.
    void SetWakeup(std::function<void()> wakeup);
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

    // Runs a handler as the loop does: an error is shown, never passed on.
    void Dispatch(const Message& handler);

  private:
    friend class Timer;
    struct Posted {
        Nanos when;
        std::uint64_t seq;
        Message message;
        const void* owner = nullptr;
        bool feed = false;
    };

    void Enqueue(Posted posted);
    // The earliest enabled deadline, when ticks may be served now.
    std::optional<Nanos> NextTick();

    void Register(Timer* timer) {
        timers_.push_back(timer);
        timersChanged_ = true;
    }
    void Unregister(Timer* timer);
    bool RunOneDue();
    // Moves what other threads posted into the loop's own list; a lock only when there is something.
    void TakePosted();
    void RunTick(Timer& timer);
    // The enabled timer with the earliest deadline (the first created among equals), or none.
    Timer* EarliestTimer();

    Clock& clock_;
    std::vector<Timer*> timers_;
    // Most events are no tick and touch no timer: the earliest one is sought again only after a change.
    Timer* earliest_ = nullptr;
    bool timersChanged_ = true;
    std::mutex mutex_;
    std::condition_variable posted_;
    // Posted and not yet taken by the loop thread (under mutex_), and how many, read without the lock.
    std::vector<Posted> queue_;
    std::atomic<std::size_t> inboxSize_{0};
    // Taken by the loop thread, which alone touches it: serving a message needs no lock.
    std::vector<Posted> taken_;
    std::uint64_t nextSeq_ = 0;
    std::function<void()> wakeup_;
    // What ArmWake last answered (guarded by mutex_).
    std::optional<Nanos> armedWake_;
    ErrorSink errorSink_;
    // Timer handlers now running (nested when a handler pumps); while any runs, no tick is served.
    int ticksRunning_ = 0;
};

// How long a feed message may wait for a tick's wake-up: the display tick comes every 10 ms while a ride
// runs, and the stall watch allows half a second without sound.
inline constexpr Nanos kFeedWait = std::chrono::milliseconds(20);

// The error box's text: a full stop is added when the last character sorts after ".".
std::string ErrorBoxText(const std::string& message);

}  // namespace korvane::ui
