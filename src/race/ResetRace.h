#pragma once

namespace korvane {

namespace ui {
class StringGrid;
}

// The pass log and the lap table in their cleared shape with their header cells, as at start and after
// a reset.
void ClearPassLog(ui::StringGrid& passLog);
void ClearLapTable(ui::StringGrid& lapTable);

}  // namespace korvane
