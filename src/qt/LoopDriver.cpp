#include "qt/LoopDriver.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <limits>

namespace korvane::qt {

LoopDriver::LoopDriver(ui::EventLoop& loop, QObject* parent) : QObject(parent), loop_(loop) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LoopDriver::Serve);
    // A handler that waits in a loop of its own (a message box) must not stop the form's loop: when such a
    // loop is about to sleep, the timer is armed for what falls due meanwhile.
    if (QAbstractEventDispatcher* dispatcher = thread()->eventDispatcher()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (serving_ > 0) Rearm();
        });
        nestedLoopsArm_ = true;
    }
    loop_.SetWakeup([this] {
        if (!wakePending_.exchange(true))
            QMetaObject::invokeMethod(this, &LoopDriver::Serve, Qt::QueuedConnection);
    });
}

LoopDriver::~LoopDriver() {
    loop_.SetWakeup(nullptr);
}

void LoopDriver::Serve() {
    wakePending_ = false;
    // Without a word from a nested loop, armed before serving, so that the loop goes on while a handler
    // waits in a message box.
    if (!nestedLoopsArm_) Rearm();
    ++serving_;
    loop_.ProcessMessages();
    --serving_;
    Rearm();
}

void LoopDriver::Rearm() {
    // The sound's buffers wait for the next tick's wake-up when one comes soon: a ride wakes for its ticks,
    // not for every buffer as well.
    const std::optional<ui::Nanos> next = loop_.ArmWake();
    if (!next) {
        timer_.stop();
        return;
    }
    // Armed for that deadline already: started again, the timer would cost as much and wake no sooner.
    if (timer_.isActive() && armedFor_ == *next) return;
    armedFor_ = *next;
    const ui::Nanos wait = *next - loop_.Now();
    // Rounded up: a wake-up before the deadline would find nothing due and only go round again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    timer_.start(static_cast<int>(std::clamp<long long>(ms, 0, std::numeric_limits<int>::max())));
}

}  // namespace korvane::qt
