/*
 * Publishes the race state by replacement: each publish builds a fresh snapshot from the current
 * one, and Swap exchanges the pointer under the mutex and then calls the listener. Readers keep
 * the snapshot they hold alive through its shared pointer.
 */
#include "net/LiveResults.h"

#include <utility>

namespace korvane {

LiveResults::LiveResults() : current_(std::make_shared<const RaceSnapshot>()) {}

void LiveResults::SetListener(Listener listener) {
    const std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

bool LiveResults::Listening() const {
    const std::lock_guard lock(mutex_);
    return static_cast<bool>(listener_);
}

void LiveResults::PublishClock(const RaceSnapshot::Clock& clock) {
    // Reading here and swapping later are two separate locks, so publishes must not overlap: two
    // starting from version 7 would both publish 8, and one change would be lost.
    const std::shared_ptr<const RaceSnapshot> now = Current();
    if (now->clock == clock) return;
    // The copy shares the results pointer, so a clock tick never copies the lap table.
    auto next = std::make_shared<RaceSnapshot>(*now);
    next->version = now->version + 1;
    next->clock = clock;
    Swap(std::move(next));
}

void LiveResults::PublishResults(RaceSnapshot::Results results, const RaceSnapshot::Clock& clock) {
    const std::shared_ptr<const RaceSnapshot> now = Current();
    auto next = std::make_shared<RaceSnapshot>();
    next->version = now->version + 1;
    next->resultsVersion = now->resultsVersion + 1;
    next->clock = clock;
    next->results = std::make_shared<const RaceSnapshot::Results>(std::move(results));
    Swap(std::move(next));
}

std::shared_ptr<const RaceSnapshot> LiveResults::Current() const {
    const std::lock_guard lock(mutex_);
    return current_;
}

void LiveResults::Swap(std::shared_ptr<const RaceSnapshot> next) {
    Listener listener;
    {
        const std::lock_guard lock(mutex_);
        current_ = std::move(next);
        // Copied under the lock, so SetListener may replace the original while this one runs.
        listener = listener_;
    }
    // Outside the lock: a listener that reads the snapshot at once finds it free.
    if (listener) listener();
}

}  // namespace korvane
