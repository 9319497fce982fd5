#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace korvane::ui {

namespace detail {

// What a Connection holds of its signal: enough to take its slot out, whatever the signal's arguments.
class SlotOwner {
  public:
    virtual ~SlotOwner() = default;
    virtual void Drop(std::uint64_t id) = 0;
};

}  // namespace detail

// One slot's hold on a signal: the slot is called while this lives and never after it is gone, moved
// from or disconnected. A listener that may go before the signal's owner keeps it as a member. It
// outlives its signal harmlessly.
class [[nodiscard]] Connection {
  public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SlotOwner> owner, std::uint64_t id)
        : owner_(std::move(owner)), id_(id) {}
    Connection(Connection&& other) noexcept
        : owner_(std::move(other.owner_)), id_(std::exchange(other.id_, 0)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            owner_ = std::move(other.owner_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Disconnect(); }

    // The slot is out; it is not called again, not even by an emit under way.
    void Disconnect() {
        if (id_ == 0) return;
        if (const std::shared_ptr<detail::SlotOwner> owner = owner_.lock()) owner->Drop(id_);
        owner_.reset();
        id_ = 0;
    }
    bool Connected() const { return id_ != 0 && !owner_.expired(); }

  private:
    std::weak_ptr<detail::SlotOwner> owner_;
    std::uint64_t id_ = 0;
};

// A list of listeners, called in the order they connected: the views, and the program's own parts
// that follow one another (the form its settings and tables, the live lap table the pass log). A slot
// may connect and disconnect slots while it is called: one connected then is called from the next emit
// on, one disconnected then is not called again.
template <class... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    // A copy would call its listeners twice, a move leave their connections on the old list.
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // For a listener that lives as long as the signal: the slot stays for good.
    void Connect(Slot slot) { List().Add(std::move(slot)); }
    // For a listener that may go first: the slot stays while the answer lives.
    Connection ConnectScoped(Slot slot) {
        const std::uint64_t id = List().Add(std::move(slot));
        return Connection(list_, id);
    }

    // Someone listens.
    bool Listened() const { return list_ && list_->Listened(); }

    void Emit(Args... args) const {
        if (list_) list_->Emit(args...);
    }

  private:
    class SlotList final : public detail::SlotOwner {
      public:
        std::uint64_t Add(Slot slot) {
            entries_.push_back({++lastId_, std::move(slot)});
            ++live_;
            return lastId_;
        }

        void Drop(std::uint64_t id) override {
            const auto it =
                std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
            if (it == entries_.end() || it->id == 0) return;
            --live_;
            // A slot being called may drop itself: its function must outlive the call, so it goes once
            // the emit is over.
            if (emitting_ > 0) {
                it->id = 0;
                swept_ = true;
            } else {
                entries_.erase(it);
            }
        }

        bool Listened() const { return live_ > 0; }

        void Emit(Args... args) {
            ++emitting_;
            // By index and up to the size at the start: a slot may add slots, and they wait for the next.
            const std::size_t count = entries_.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (entries_[i].id != 0) entries_[i].slot(args...);
            }
            if (--emitting_ == 0 && swept_) {
                std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
                swept_ = false;
            }
        }

      private:
        struct Entry {
            std::uint64_t id = 0;  // 0: disconnected during an emit, erased after it
            Slot slot;
        };
        // A deque, so that a slot added during an emit moves none of those being called.
        std::deque<Entry> entries_;
        std::uint64_t lastId_ = 0;
        std::size_t live_ = 0;
        int emitting_ = 0;
        bool swept_ = false;
    };

    SlotList& List() {
        if (!list_) list_ = std::make_shared<SlotList>();
        return *list_;
    }

    // Made by the first connection; shared only so that a Connection can tell when it is gone.
    std::shared_ptr<SlotList> list_;
};

}  // namespace korvane::ui
