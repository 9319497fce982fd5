#include "qt/Sight.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace korvane::qt {

Sight::Sight(QWidget& window) : window_(window) {
    window_.installEventFilter(this);
}

Sight::~Sight() {
    window_.removeEventFilter(this);
}

bool Sight::Seen() const {
    return window_.isVisible() && !window_.isMinimized();
}

void Sight::WhenSeen(const void* key, const std::function<void()>& show) {
    if (Seen()) {
        show();
        return;
    }
    // A few dozen controls at most wait: a look through them costs less than a hash would.
    const bool waits =
        std::any_of(waiting_.begin(), waiting_.end(), [key](const auto& w) { return w.first == key; });
    if (!waits) waiting_.emplace_back(key, show);
}

bool Sight::eventFilter(QObject* watched, QEvent* event) {
    // Restored from minimized the window gets its state change, shown again its show event: both come
    // before the window is painted.
    const QEvent::Type type = event->type();
    if (watched == &window_ && (type == QEvent::Show || type == QEvent::WindowStateChange) && Seen())
        CatchUp();
    return false;
}

void Sight::CatchUp() {
    // What a show does may make more wait (it does not, while seen), so the list is taken first.
    const auto waiting = std::exchange(waiting_, {});
    for (const auto& [key, show] : waiting) show();
}

}  // namespace korvane::qt
