#pragma once

namespace korvane {

class TForm1;
struct RaceState;

namespace ui {
class StringGrid;
}

// Places the pass just stamped into pass-log row RS.PassRow into the lap table.
void UpdateLapTableLive(TForm1& form);
// Empties the lap table and places every numbered pass-log row again, first to last.
void RebuildLapTable(TForm1& form);

// The same on the two tables themselves, for callers that have no form.
void UpdateLapTableLive(const ui::StringGrid& passLog, ui::StringGrid& lapTable, RaceState& rs);
void RebuildLapTable(const ui::StringGrid& passLog, ui::StringGrid& lapTable);

}  // namespace korvane
