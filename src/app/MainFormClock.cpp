// The form's side of the race clock: the ticks' handlers, which run the clock and write what it answers
// to the displays and the progress bar.

#include <string>

#include "app/MainForm.h"

namespace korvane {

void MainForm::OnCountingTick() {
    clock.OnCountingTick();
}

void MainForm::OnSecondTick() {
    Loop().ProcessMessages();
    // Stop disables the clock's timers; the rest of this tick still shows the second it counted.
    const RaceClock::Second second = clock.OnSecondTick([this] { stopButton.Click(); });
    elapsedLabel.SetCaption(second.elapsed);
    remainingLabel.SetCaption(second.remaining);
    rideProgress.StepIt();
    PublishLiveResults(false);
    // Once a second the journal learns that the ride still runs, and when.
    journal.Heartbeat();
}

void MainForm::OnDisplayTick() {
    const RaceClock::HundredthsShown shown = clock.OnDisplayTick();
    elapsedHundredthsLabel.SetCaption(shown.elapsed);
    remainingHundredthsLabel.SetCaption(shown.remaining);
}

void MainForm::PrepareCountdown() {
    SetProgressRange(rideProgress, clock.RideMinutes());
    clock.PrepareCountdown(run.Paused());
}

void MainForm::AlignOneSecondTick() {
    // Stop freezes the count mid-second. Were the one-second tick simply re-armed a second after Start,
    // the resumed second would be counted before the elapsed display shows it, and for the rest of the
    // ride each display would lag its second. So the one-second tick follows the counting tick that
    // completes the second; for a fresh second that is one second after Start, as always.
    const ui::Nanos next =
        countingTick.NextDeadline() + countingTick.Interval() * (clock.TicksToCompleteSecond() - 1);
    secondTick.SetNextDeadline(next);
}

}  // namespace korvane
