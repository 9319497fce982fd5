#include "race/ResetRace.h"

#include "app/MainForm.h"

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

void ResetRace(MainForm& f) {
    RaceState& rs = f.RS;
    f.elapsedLabel.SetCaption("00:00:00");
    f.remainingLabel.SetCaption("00:00:00");
    f.elapsedHundredthsLabel.SetCaption(":00");
    f.remainingHundredthsLabel.SetCaption(":00");
    f.clock.ClearElapsed();
    f.rideProgress.SetPosition(0);
    f.run.Reset();
    ClearPassLog(f.passLog);
    ClearLapTable(f.lapTable);
    rs.LiveWidened = 0;
    rs.LiveRow = 0;
    rs.LiveRiders = 0;
    f.heard.Reset();
    f.passes.StartOver();
}

namespace {

// A reset that would throw stamped passes away asks first. While the question is open the autostart watch
// waits: a sound must not start the race that the answer may clear.
bool ResetAgreed(MainForm& f) {
    if (f.passes.NextRow() <= 1) return true;
    const bool watching = f.autostartWatch.Enabled();
    f.autostartWatch.SetEnabled(false);
    const bool yes = f.Dialogs().AskYesNo(f.App.Title(), "Сбросить заезд? Все отсечки будут удалены.");
    f.autostartWatch.SetEnabled(watching);
    return yes;
}

}  // namespace

// A reset is the clean end of a ride: its journal is closed, so it is not offered for restoring.
void MainForm::OnResetClicked() {
    if (!ResetAgreed(*this)) return;
    ResetRace(*this);
    Journal.RideEnded(RideEnd::Reset);
}

void MainForm::OnRideLengthChanged() {
    // Putting a refused length back raises this handler once more, with the length the race has.
    if (rideLengthEdit.Text() == rideLengthText_) return;
    if (!ResetAgreed(*this)) {
        rideLengthEdit.SetText(rideLengthText_);
        return;
    }
    rideLengthText_ = rideLengthEdit.Text();
    ResetRace(*this);
    Journal.RideEnded(RideEnd::RideLength);
}

}  // namespace korvane
