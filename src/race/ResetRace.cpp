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

namespace {

// A reset that would throw stamped passes away asks first. While the question is open the autostart watch
// waits: a sound must not start the race that the answer may clear.
bool ResetAgreed(TForm1& f) {
    if (f.RS.PassRow <= 1) return true;
    const bool watching = f.Timer4.Enabled();
    f.Timer4.SetEnabled(false);
    const bool yes = f.Dialogs().AskYesNo(f.App.Title(), "Сбросить заезд? Все отсечки будут удалены.");
    f.Timer4.SetEnabled(watching);
    return yes;
}

}  // namespace

// A reset is the clean end of a ride: its journal is closed, so it is not offered for restoring.
void TForm1::Button3Click() {
    if (!ResetAgreed(*this)) return;
    ResetRace(*this);
    Journal.RideEnded(RideEnd::Reset);
}

void TForm1::Edit1Change() {
    // Putting a refused length back raises this handler once more, with the length the race has.
    if (Edit1.Text() == rideLengthText_) return;
    if (!ResetAgreed(*this)) {
        Edit1.SetText(rideLengthText_);
        return;
    }
    rideLengthText_ = Edit1.Text();
    ResetRace(*this);
    Journal.RideEnded(RideEnd::RideLength);
}

}  // namespace korvane
