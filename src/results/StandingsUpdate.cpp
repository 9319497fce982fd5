#include "app/MainForm.h"

#include <algorithm>
#include <chrono>

namespace korvane {

namespace {

// What the information group shows where nothing is known yet: no text that could pass for a result.
const char* const kUnknown = "—";
const char* const kLeaderCaption = "Лидер номер:";

}  // namespace

void MainForm::WireStandings() {
    lapTable.CellChanged.Connect([this](int, int) { StandingsTableChanged(); });
    lapTable.ShapeChanged.Connect([this] { StandingsTableChanged(); });
}

// A Refresh writes every cell of the lap table one by one; recomputing at each write would make it
// quadratic. The first change after a recompute queues the next one, which sees the table as the
// handler that changed it left it. During a run the detector may change the table at every tick, ten
// times a second, and a recompute reads the whole table: then it comes at most four times a second.
// Outside a run the changes are the operator's, and show at once.
void MainForm::StandingsTableChanged() {
    constexpr ui::Nanos kRecomputeGapInRun = std::chrono::milliseconds(250);
    if (standingsStale_ || !standingsWatched_) return;
    standingsStale_ = true;
    ui::Nanos when = Loop().Now();
    if (detectorTick.Enabled() && standingsUpdatedAt_)
        when = std::max(when, *standingsUpdatedAt_ + kRecomputeGapInRun);
    Loop().PostAt(when, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        standingsUpdatedAt_ = Loop().Now();
        UpdateStandings();
    });
}

void MainForm::SetStandingsWatched(bool watched) {
    standingsWatched_ = watched;
    if (watched) StandingsTableChanged();
}

// Under the best lap's heading its time and its rider; the leader's number after the leader's caption.
void MainForm::UpdateStandings() {
    standingsStale_ = false;
    standings_ = ComputeStandings(lapTable);
    const Standings::Competitor* leader = standings_.Leader();
    const std::optional<Standings::BestLap>& best = standings_.best;
    bestLapLabel.SetCaption(best ? FormatPassTime(best->duration) : kUnknown);
    leaderLabel.SetCaption(best ? "№ " + standings_.competitors[best->competitor].number : "");
    leaderCaption.SetCaption(std::string(kLeaderCaption) + " " + (leader ? leader->number : kUnknown));
    StandingsChanged.Emit();
}

}  // namespace korvane
