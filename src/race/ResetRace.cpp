#include "race/ResetRace.h"

#include "app/TForm1.h"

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

void ResetRace(TForm1& f) {
    RaceState& rs = f.RS;
    f.Label1.SetCaption("00:00:00");
    f.Label3.SetCaption("00:00:00");
    f.Label15.SetCaption(":00");
    f.Label16.SetCaption(":00");
    rs.ElapsedSec = 0;
    rs.ElapsedMin = 0;
    rs.ElapsedHour = 0;
    rs.Hundredths = 0.0;
    f.ProgressBar1.SetPosition(0);
    rs.Paused = 0;
    ClearPassLog(f.StringGrid1);
    ClearLapTable(f.StringGrid2);
    rs.LiveWidened = 0;
    rs.LiveRow = 0;
    rs.LiveRiders = 0;
    rs.HitSeen = 0;
    rs.HitCount = 0;
    rs.PassRow = 1;
    rs.Level = 0;
}

// A reset is the clean end of a ride: its journal is closed, so it is not offered for restoring.
void TForm1::Button3Click() {
    ResetRace(*this);
    Journal.RideEnded(RideEnd::Reset);
}

void TForm1::Edit1Change() {
    ResetRace(*this);
    Journal.RideEnded(RideEnd::RideLength);
}

}  // namespace korvane
