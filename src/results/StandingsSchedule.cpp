#include "results/StandingsSchedule.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "results/LapTable.h"
#include "ui/EventLoop.h"

namespace korvane {

StandingsSchedule::StandingsSchedule(ui::EventLoop& loop, const LapTable& lapTable,
                                     std::function<void()> recomputed)
    : loop_(loop), lapTable_(lapTable), recomputed_(std::move(recomputed)) {}

StandingsSchedule::StandingsSchedule(ui::EventLoop& loop, const LapTable& lapTable, const Ride& passLog,
                                     std::function<void()> recomputed)
    : loop_(loop), lapTable_(lapTable), passLog_(&passLog), recomputed_(std::move(recomputed)) {}

// A Refresh writes every cell of the lap table one by one; recomputing at each write would make it
// quadratic. The first change after a recompute queues the next one, which sees the table as the
// handler that changed it left it. During a run the detector may change the table at every tick, ten
// times a second, and a recompute reads the whole table: then it comes at most four times a second.
// Outside a run the changes are the operator's, and show at once.
void StandingsSchedule::TableChanged(bool inRun) {
    constexpr ui::Nanos kRecomputeGapInRun = std::chrono::milliseconds(250);
    if (stale_ || !watched_) return;
    stale_ = true;
    ui::Nanos when = loop_.Now();
    if (inRun && updatedAt_) when = std::max(when, *updatedAt_ + kRecomputeGapInRun);
    loop_.PostAt(when, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) Recompute();
    });
}

void StandingsSchedule::SetWatched(bool watched, bool inRun) {
    watched_ = watched;
    if (watched) TableChanged(inRun);
}

void StandingsSchedule::Recompute() {
    updatedAt_ = loop_.Now();
    stale_ = false;
    standings_ = passLog_ ? ComputeStandings(lapTable_, *passLog_) : ComputeStandings(lapTable_);
    recomputed_();
}

}  // namespace korvane
