#include "app/TForm1.h"

namespace korvane {

namespace {

// What the information group shows where nothing is known yet: no text that could pass for a result.
const char* const kUnknown = "—";
const char* const kLeaderCaption = "Лидер номер:";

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

// Under the best lap's heading its time and its rider; the leader's number after the leader's caption.
void TForm1::UpdateStandings() {
    standingsStale_ = false;
    standings_ = ComputeStandings(StringGrid2);
    const Standings::Competitor* leader = standings_.Leader();
    const std::optional<Standings::BestLap>& best = standings_.best;
    Label18.SetCaption(best ? FormatPassTime(best->duration) : kUnknown);
    Label17.SetCaption(best ? "№ " + standings_.competitors[best->competitor].number : "");
    Label20.SetCaption(std::string(kLeaderCaption) + " " + (leader ? leader->number : kUnknown));
    StandingsChanged.Emit();
}

}  // namespace korvane
