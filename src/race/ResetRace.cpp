#include "race/ResetRace.h"

#include "ui/StringGrid.h"

namespace korvane {

void ClearPassLog(ui::StringGrid& passLog) {
    passLog.ClearCol(1);
    passLog.ClearCol(0);
    passLog.SetCell(0, 0, "Участник №");
    passLog.SetCell(1, 0, "Время");
    passLog.SetRowCount(5);
}

void ClearLapTable(ui::StringGrid& lapTable) {
    // The first row below the data rows is emptied too; rows further down keep what they hold.
    for (int row = 1; row <= lapTable.RowCount(); ++row) lapTable.ClearRow(row);
    lapTable.SetColCount(1);
    lapTable.SetRowCount(2);
    lapTable.SetCell(0, 0, "Участник №");
}

}  // namespace korvane
