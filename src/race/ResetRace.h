#pragma once

namespace korvane {

class MainForm;

namespace ui {
class StringGrid;
}

// The pass log and the lap table in their cleared shape with their header cells.
void ClearPassLog(ui::StringGrid& passLog);
void ClearLapTable(ui::StringGrid& lapTable);

// Returns the clock, both tables and the detection and live lap-table counters to a new race.
void ResetRace(MainForm& form);

}  // namespace korvane
