#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "results/Standings.h"
#include "ui/Clock.h"

namespace korvane {

namespace ui {
class EventLoop;
}

class LapTable;
class Ride;

// Decides when the standings of the lap table are recomputed, and keeps the last ones: once after each
// burst of changes of the table, during a run no more often than four times a second, and not at all
// while no one watches them.
class StandingsSchedule {
  public:
    // Reads the lap table, which must outlive it; `recomputed` runs after every recompute.
    StandingsSchedule(ui::EventLoop& loop, const LapTable& lapTable, std::function<void()> recomputed);
    // The same, with the exact times read from the ride, which must outlive it too.
    StandingsSchedule(ui::EventLoop& loop, const LapTable& lapTable, const Ride& passLog,
                      std::function<void()> recomputed);
    StandingsSchedule(const StandingsSchedule&) = delete;
    StandingsSchedule& operator=(const StandingsSchedule&) = delete;

    const Standings& Current() const { return standings_; }
    // The lap table has changed; `inRun` tells whether a run is being timed.
    void TableChanged(bool inRun);
    // Off, nothing recomputes the standings as the lap table changes (for a run that no one watches); on
    // again, a recompute is queued at once.
    void SetWatched(bool watched, bool inRun);

  private:
    void Recompute();

    ui::EventLoop& loop_;
    const LapTable& lapTable_;
    const Ride* passLog_ = nullptr;
    std::function<void()> recomputed_;
    Standings standings_;
    // A recompute is queued.
    bool stale_ = false;
    bool watched_ = true;
    std::optional<ui::Nanos> updatedAt_;
    // A recompute still queued when the schedule is gone finds this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvane
