#pragma once

#include <QObject>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace korvane::qt {

// Whether anyone can see a window: shown and not minimized. What only shows something (a label's text,
// its size, its repaint) waits while nobody can, and is done when the window is seen again, before it
// is painted: each kind once, in the order they first waited, showing what is then to be shown.
class Sight : public QObject {
  public:
    explicit Sight(QWidget& window);
    ~Sight() override;

    bool Seen() const;
    // Runs show now while the window is seen; else keeps it until the window is seen, unless the work
    // of `key` waits already (a show reads what to show when it runs, so one of a kind is enough).
    void WhenSeen(const void* key, const std::function<void()>& show);
    // How many kinds of work wait for the window to be seen.
    std::size_t Waiting() const { return waiting_.size(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CatchUp();

    QWidget& window_;
    std::vector<std::pair<const void*, std::function<void()>>> waiting_;
};

}  // namespace korvane::qt
