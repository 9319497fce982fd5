#include "app/TForm1.h"

namespace korvane {

namespace {

// What the form shows in the information group until the race has a leader and a timed lap.
const char* const kLeaderText = "12";
const char* const kBestLapText = "00:00:00:00";

}  // namespace

// A Refresh writes every cell of the lap table one by one; recomputing at each write would make it
// quadratic. The first change after a recompute queues the next one, which sees the table as the
// handler that changed it left it.
void TForm1::WireStandings() {
    const auto markStale = [this] {
        if (standingsStale_) return;
        standingsStale_ = true;
        PostToSelf([this] { UpdateStandings(); });
    };
    StringGrid2.CellChanged.Connect([markStale](int, int) { markStale(); });
    StringGrid2.ShapeChanged.Connect(markStale);
}

void TForm1::UpdateStandings() {
    standingsStale_ = false;
    standings_ = ComputeStandings(StringGrid2);
    const Standings::Competitor* leader = standings_.Leader();
    Label17.SetCaption(leader ? leader->number : kLeaderText);
    Label18.SetCaption(standings_.best ? FormatPassTime(standings_.best->duration) : kBestLapText);
    StandingsChanged.Emit();
}

}  // namespace korvane
