#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "audio/CaptureDevice.h"
#include "ui/EventLoop.h"

namespace korvane::audio {

// Posts a device's buffer completions into the loop in such a way that Reset can take back those not yet
// dispatched: a posted message cannot be removed from the queue, so each one checks on arrival that no
// Withdraw came after it.
class CompletionGate {
  public:
    explicit CompletionGate(ui::EventLoop& loop) : loop_(loop), shared_(std::make_shared<Shared>()) {}

    // Loop thread, before the device starts posting.
    void Arm(CaptureDevice::Completion onFilled) { shared_->onFilled = std::move(onFilled); }

    // Any thread: `buffer`'s completion runs on the loop's thread at `when` (at once when that has passed),
    // then `after`, unless Withdraw is called before.
    void PostAt(ui::Nanos when, std::span<std::int16_t> buffer, std::function<void()> after = {}) {
        const std::uint64_t generation = shared_->generation.load();
        loop_.PostAt(when, [shared = shared_, generation, buffer, after = std::move(after)] {
            if (shared->generation.load() != generation || !shared->onFilled) return;
            shared->onFilled(buffer);
            if (after) after();
        });
    }
    void Post(std::span<std::int16_t> buffer) { PostAt(loop_.Now(), buffer); }

    // Loop thread: every completion posted so far is dropped.
    void Withdraw() { ++shared_->generation; }

  private:
    struct Shared {
        std::atomic<std::uint64_t> generation{0};
        CaptureDevice::Completion onFilled;
    };

    ui::EventLoop& loop_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace korvane::audio
