#include "ui/EventLoop.h"

#include <algorithm>
#include <exception>

#include "ui/Timer.h"

namespace korvane::ui {

Timer::Timer(EventLoop& loop, std::string name, Nanos interval)
    : loop_(loop), name_(std::move(name)), interval_(interval) {
    loop_.Register(this);
}

Timer::~Timer() {
    loop_.Unregister(this);
}

void Timer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on) deadline_ = loop_.Now() + interval_;
    loop_.timersChanged_ = true;
}

void Timer::EnableFrom(Nanos start) {
    if (enabled_) return;
    enabled_ = true;
    deadline_ = start + interval_;
    loop_.timersChanged_ = true;
}

void Timer::SetNextDeadline(Nanos when) {
    if (!enabled_) return;
    deadline_ = when;
    loop_.timersChanged_ = true;
}

void EventLoop::Unregister(Timer* timer) {
    std::erase(timers_, timer);
    timersChanged_ = true;
}

Timer* EventLoop::EarliestTimer() {
    if (!timersChanged_) return earliest_;
    earliest_ = nullptr;
    for (Timer* t : timers_) {
        if (t->enabled_ && (!earliest_ || t->deadline_ < earliest_->deadline_)) earliest_ = t;
    }
    timersChanged_ = false;
    return earliest_;
}

void EventLoop::PostAt(Nanos when, Message message) {
    Enqueue(Posted{when, 0, std::move(message)});
}

void EventLoop::PostFeed(Nanos when, const void* owner, Message message) {
    Enqueue(Posted{when, 0, std::move(message), owner, true});
}

void EventLoop::Enqueue(Posted posted) {
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        posted.seq = nextSeq_++;
        // A feed message the armed wake-up serves in time needs no wake-up of its own.
        const bool served = posted.feed && armedWake_ && *armedWake_ <= posted.when + kFeedWait;
        queue_.push_back(std::move(posted));
        inboxSize_.store(queue_.size(), std::memory_order_release);
        if (!served) wakeup = wakeup_;
    }
    posted_.notify_all();
    if (wakeup) wakeup();
}

void EventLoop::Withdraw(const void* owner) {
    TakePosted();
    std::erase_if(taken_, [owner](const Posted& p) { return p.owner == owner; });
}

void EventLoop::TakePosted() {
    // A post that comes just after this look is taken at the next one, as if it had come a moment later.
    if (inboxSize_.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(mutex_);
    for (Posted& p : queue_) taken_.push_back(std::move(p));
    queue_.clear();
    inboxSize_.store(0, std::memory_order_release);
}

void EventLoop::SetWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
}

std::optional<Nanos> EventLoop::NextTick() {
    std::optional<Nanos> next;
    if (ticksRunning_ == 0) {
        if (const Timer* t = EarliestTimer()) next = t->deadline_;
    }
    return next;
}

std::optional<Nanos> EventLoop::ArmWake() {
    const std::optional<Nanos> tick = NextTick();
    std::optional<Nanos> next = tick;
    // Under the lock, so that a feed message posted after this look sees the wake-up armed here.
    std::lock_guard lock(mutex_);
    for (Posted& p : queue_) taken_.push_back(std::move(p));
    queue_.clear();
    inboxSize_.store(0, std::memory_order_release);
    for (const Posted& p : taken_) {
        // Served on the tick's wake-up, before the tick, as it would have been on a wake-up of its own.
        if (p.feed && tick && *tick <= p.when + kFeedWait) continue;
        if (!next || p.when < *next) next = p.when;
    }
    armedWake_ = next;
    return next;
}

std::optional<Nanos> EventLoop::NextEventTime() {
    std::optional<Nanos> next = NextTick();
    TakePosted();
    for (const Posted& p : taken_) {
        if (!next || p.when < *next) next = p.when;
    }
    return next;
}

void EventLoop::Dispatch(const Message& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        if (errorSink_) errorSink_(ErrorBoxText(e.what()));
    }
}

bool EventLoop::RunOneDue() {
    const Nanos now = clock_.Now();
    Timer* timer = nullptr;
    if (ticksRunning_ == 0) {
        timer = EarliestTimer();
        if (timer && timer->deadline_ > now) timer = nullptr;
    }
    std::optional<Posted> post;
    TakePosted();
    auto due = taken_.end();
    for (auto it = taken_.begin(); it != taken_.end(); ++it) {
        if (it->when <= now &&
            (due == taken_.end() || it->when < due->when || (it->when == due->when && it->seq < due->seq)))
            due = it;
    }
    // A timer due at the same moment as a message goes first: ticks keep their fixed order.
    if (due != taken_.end() && (!timer || due->when < timer->deadline_)) {
        post = std::move(*due);
        taken_.erase(due);
    }
    if (post) {
        Dispatch(post->message);
        return true;
    }
    if (!timer) return false;
    RunTick(*timer);
    return true;
}

void EventLoop::RunTick(Timer& timer) {
    // The next deadline is set before the handler runs, so what the handler does to its timer (stop,
    // re-enable, move the next tick) stands.
    timer.deadline_ += timer.interval_;
    timersChanged_ = true;
    if (!timer.OnTimer) return;
    std::optional<std::string> error;
    {
        struct Running {
            int& count;
            explicit Running(int& c) : count(c) { ++count; }
            ~Running() { --count; }
        } running(ticksRunning_);
        try {
            timer.OnTimer();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // The error box is shown once the handler has ended, like any other message.
    if (error && errorSink_) errorSink_(ErrorBoxText(*error));
}

void EventLoop::ProcessMessages() {
    while (RunOneDue()) {
    }
}

bool EventLoop::WaitAndProcess(Nanos limit) {
    const std::optional<Nanos> next = NextEventTime();
    const Nanos target = next ? std::min(*next, limit) : limit;
    if (clock_.Simulated()) {
        if (!next && limit == Nanos::max()) return false;
        clock_.AdvanceTo(target);
    } else if (target > clock_.Now()) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(target));
        const std::uint64_t seen = nextSeq_;
        posted_.wait_until(lock, deadline, [&] { return nextSeq_ != seen; });
    }
    ProcessMessages();
    return true;
}

bool EventLoop::RunUntil(const std::function<bool()>& done, Nanos limit) {
    ProcessMessages();
    while (!done()) {
        if (clock_.Now() >= limit) return false;
        if (!WaitAndProcess(limit)) return done();
    }
    return true;
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace korvane::ui
