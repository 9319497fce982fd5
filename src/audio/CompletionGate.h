#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <utility>

#include "audio/CaptureDevice.h"
#include "ui/EventLoop.h"

namespace korvane::audio {

// Posts a device's buffer completions into the loop as feed messages, in such a way that Reset can take
// back those not yet dispatched. A completion without an `after` allocates nothing once running: it takes
// one of a few slots kept for the purpose (one buffer circulates, so one or two are ever in flight), and
// its message holds only the gate and the slot's ticket, which a std::function keeps in itself.
class CompletionGate {
  public:
    explicit CompletionGate(ui::EventLoop& loop) : loop_(loop) {}
    CompletionGate(const CompletionGate&) = delete;
    CompletionGate& operator=(const CompletionGate&) = delete;
    // Loop thread; whatever posts through the gate has stopped.
    ~CompletionGate() { Withdraw(); }

    // Loop thread, before the device starts posting.
    void Arm(CaptureDevice::Completion onFilled) { onFilled_ = std::move(onFilled); }

    // Any thread: `buffer`'s completion runs on the loop's thread at `when` (at once when that has passed),
    // then `after`, unless Withdraw is called before.
    void PostAt(ui::Nanos when, std::span<std::int16_t> buffer, std::function<void()> after = {}) {
        std::uint64_t ticket = 0;
        bool slotted = false;
        {
            std::lock_guard lock(mutex_);
            ticket = ++tickets_;
            for (Slot& slot : slots_) {
                if (after || slot.ticket != 0) continue;
                slot = {ticket, buffer};
                slotted = true;
                break;
            }
        }
        if (slotted) {
            loop_.PostFeed(when, this, [this, ticket] { Deliver(ticket); });
            return;
        }
        // Something to do after, or more buffers in flight than the protocol has: correct, not free.
        loop_.PostFeed(when, this, [this, ticket, buffer, after = std::move(after)] {
            if (!Live(ticket)) return;
            if (onFilled_) onFilled_(buffer);
            if (after) after();
        });
    }
    void Post(std::span<std::int16_t> buffer) { PostAt(loop_.Now(), buffer); }

    // Loop thread: every completion posted so far is dropped, also one that another thread posts while
    // the queue is being cleared.
    void Withdraw() {
        loop_.Withdraw(this);
        std::lock_guard lock(mutex_);
        slots_ = {};
        withdrawnUpTo_ = tickets_;
    }

  private:
    struct Slot {
        std::uint64_t ticket = 0;  // 0: free
        std::span<std::int16_t> buffer;
    };
    static constexpr std::size_t kSlots = 4;

    // Loop thread: the slot's buffer goes to the form; the slot is free again before, so that the
    // completion of the buffer handed back from the form takes it.
    void Deliver(std::uint64_t ticket) {
        std::span<std::int16_t> buffer;
        {
            std::lock_guard lock(mutex_);
            Slot* found = nullptr;
            for (Slot& slot : slots_) {
                if (slot.ticket == ticket) found = &slot;
            }
            if (!found) return;
            buffer = found->buffer;
            *found = {};
        }
        if (onFilled_) onFilled_(buffer);
    }

    bool Live(std::uint64_t ticket) {
        std::lock_guard lock(mutex_);
        return ticket > withdrawnUpTo_;
    }

    ui::EventLoop& loop_;
    CaptureDevice::Completion onFilled_;
    std::mutex mutex_;
    std::array<Slot, kSlots> slots_{};
    std::uint64_t tickets_ = 0;
    // Every completion with a ticket up to this was withdrawn.
    std::uint64_t withdrawnUpTo_ = 0;
};

}  // namespace korvane::audio
