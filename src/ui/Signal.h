#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace korvane::ui {

// A list of listeners; views subscribe here, the program never does.
template <class... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;

    void Connect(Slot slot) { slots_.push_back(std::move(slot)); }

    void Emit(Args... args) const {
        for (const auto& slot : slots_) slot(args...);
    }

  private:
    std::vector<Slot> slots_;
};

}  // namespace korvane::ui
