#include "results/PassDetector.h"

#include "app/MainForm.h"
#include "audio/LevelMeter.h"
#include "race/RaceClock.h"
#include "results/LiveLapTable.h"

namespace korvane {

namespace {

// The last metered sample is quiet near either place an input rests: +900, from which the level is
// measured, or 0, where a sound card's input rests (within about 350 of it).
bool Quiet(std::int32_t level, std::int16_t sample) {
    const std::int32_t quotient = SampleQuotient(sample);
    return (level >= 0 && level <= 3) || (quotient >= -3 && quotient <= 3);
}

}  // namespace

void MainForm::OnDetectorTick() {
    RS.DeadTicks = deadTimeSlider.Position();

    // Each lamp shows what this tick saw, so both go dark first.
    passLamp.SetChecked(false);
    signalLamp.SetChecked(false);
    if (RS.HitSeen != RS.HitCount) signalLamp.SetChecked(true);

    // Whatever arrives during the dead time is absorbed, also at the tick at which it runs out.
    if (RS.DeadLeft != 0) {
        --RS.DeadLeft;
        RS.HitSeen = RS.HitCount;
    }

    if (RS.HitSeen != RS.HitCount && RS.DeadLeft == 0 && RS.FilterBlock == 0) {
        // One row more keeps four rows free below the next one for numbers typed ahead.
        passLog.SetRowCount(passLog.RowCount() + 1);
        const std::string time = PassTimeText(*this);
        // On the disk before it shows: a crash from here on loses no pass.
        Journal.PassStamped(RS.PassRow, time);
        passLog.SetCell(1, RS.PassRow, time);
        UpdateLapTableLive(*this);
        RS.HitSeen = RS.HitCount;
        ++RS.PassRow;
        RS.DeadLeft = RS.DeadTicks;
        passLamp.SetChecked(true);
    }

    // The filter decides for the next tick from the level read at this one's predecessor: a quiet
    // reading lifts the block and throws away what the loud sound has left pending.
    if (lengthFilterBox.Checked()) {
        if (!Quiet(RS.PrevLevel, RS.PrevSample)) {
            RS.FilterBlock = 1;
        } else {
            RS.FilterBlock = 0;
            RS.HitSeen = RS.HitCount;
        }
        RS.PrevLevel = RS.Level;
        RS.PrevSample = RS.LastSample;
    } else {
        RS.FilterBlock = 0;
    }
}

}  // namespace korvane
