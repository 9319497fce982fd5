#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace korvane::ui {

// A list of listeners, called in the order they connected: the views, and the program's own parts
// that follow one another (the form its settings and tables, the live lap table the pass log).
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
