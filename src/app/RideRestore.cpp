#include "app/RideRestore.h"

#include "app/JournalFile.h"
#include "app/JournalFormat.h"
#include "app/RideRetention.h"
#include "app/RidesFolder.h"
#include "app/SystemErrorText.h"
#include "app/TForm1.h"
#include "race/ResetRace.h"
#include "results/LapTableBuilder.h"
#include "ui/Error.h"

namespace korvane {

namespace {

// "2026-12-22 14:03:05" as the window writes dates: "22.12.2026 в 14:03:05".
std::string RussianDateTime(const std::string& started) {
    if (started.size() != 19 || started[4] != '-' || started[7] != '-' || started[10] != ' ') return started;
    return started.substr(8, 2) + "." + started.substr(5, 2) + "." + started.substr(0, 4) + " в " +
           started.substr(11);
}

// The controls and timers as Stop leaves them.
void ShowStopped(TForm1& f) {
    f.Button1.SetEnabled(true);
    f.Button3.SetEnabled(true);
    f.Button4.SetEnabled(true);
    f.Button5.SetEnabled(true);
    f.Edit1.SetEnabled(true);
    f.Button2.SetEnabled(false);
    f.Timer3.SetEnabled(false);
    f.Timer1.SetEnabled(false);
    f.Timer2.SetEnabled(false);
    f.Timer4.SetEnabled(true);
    f.Timer5.SetEnabled(false);
    f.CheckBox2.SetEnabled(true);
}

}  // namespace

std::string RestoreQuestion(const JournalContents& j) {
    return "Программа была закрыта во время заезда, начатого " + RussianDateTime(j.started) +
           " (отсечек: " + std::to_string(j.passes) + "). Восстановить этот заезд?";
}

void RestoreRide(TForm1& f, const JournalContents& j) {
    RaceState& rs = f.RS;
    if (j.settings) {
        // A new ride length resets the race through Edit1Change; the reset below does it anyway.
        f.Edit1.SetText(std::to_string(j.settings->rideMinutes));
        f.TrackBar1.SetPosition(j.settings->buffer);
        f.TrackBar2.SetPosition(j.settings->sensitivity);
        f.TrackBar3.SetPosition(j.settings->delay);
        f.CheckBox1.SetChecked(j.settings->filter);
        rs.RideMinutes = j.settings->rideMinutes;
    }
    ResetRace(f);

    // The cells in the order they were written: a later edit wins over the pass it corrects, and a
    // pass over a time typed in before it, just as during the ride.
    ui::StringGrid& log = f.StringGrid1;
    for (const JournalContents::Cell& cell : j.cells) log.SetCell(cell.col, cell.row, cell.text);
    rs.PassRow = j.passRow;
    log.SetRowCount(j.passRow + 4);

    if (j.clock) {
        const JournalContents::Clock& c = *j.clock;
        rs.ElapsedHour = c.elapsedHour;
        rs.ElapsedMin = c.elapsedMin;
        rs.ElapsedSec = c.elapsedSec;
        rs.Hundredths = c.hundredths;
        rs.LeftHour = c.leftHour;
        rs.LeftMin = c.leftMin;
        rs.LeftSec = c.leftSec;
        rs.LeftHundredths = c.leftHundredths;
        f.Label1.SetCaption(c.elapsedText);
        f.Label15.SetCaption(c.hundredthsText);
        f.Label3.SetCaption(c.leftText);
        f.Label16.SetCaption(c.leftHundredthsText);
        f.ProgressBar1.SetMax(rs.RideMinutes * 60);
        f.ProgressBar1.SetStep(1);
        f.ProgressBar1.SetPosition(c.progress);
        rs.RideSample = c.rideSample;
        rs.FirstHitSample = c.rideSample;
        // Start resumes the countdown from here.
        rs.Paused = 1;
    }
    // Without a recorded clock the ride never got going: Start begins it afresh.
    ShowStopped(f);
    RebuildLapTable(f);
}

bool OfferRestore(TForm1& f) {
    if (!f.Journal.Enabled() || !f.Journal.ClaimRestoreOffer()) return false;
    const std::filesystem::path folder = RidesFolder();
    const auto newest = NewestJournal(folder);
    if (!newest) return false;
    JournalContents j;
    try {
        j = ReadJournal(*newest);
    } catch (const Error& e) {
        f.Dialogs().ShowError(f.App.Title(), ui::ErrorBoxText(e.what()));
        return false;
    }
    // Every pruning spares the newest ride: it is the one open or the one that ended last.
    const std::string newestStem = newest->stem().string();
    if (!j.valid || j.closed) {
        PruneRides(folder, newestStem);
        return false;
    }
    if (f.Dialogs().AskYesNo(f.App.Title(), RestoreQuestion(j))) {
        RestoreRide(f, j);
        f.Journal.Attach(*newest, j);
        PruneRides(folder, newestStem);
        return true;
    }
    JournalFile file;
    int error = file.OpenForAppend(*newest, j.completeBytes);
    if (error == 0) error = file.Append(JournalClosedLine("declined", f.Journal.NowText()));
    if (error != 0) {
        f.Dialogs().ShowError(f.App.Title(), "Не удалось отметить журнал заезда «" + newest->string() +
                                                 "» завершённым: " + SystemErrorText(error) + ".");
    }
    PruneRides(folder, newestStem);
    return false;
}

}  // namespace korvane
