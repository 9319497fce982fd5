#pragma once

#include <optional>
#include <string>

#include "store/JournalContents.h"

namespace korvane {

class MainForm;

// At start-up: when the newest ride's journal is not closed (the program was killed, crashed or closed
// during a ride), asks whether to restore that ride, and the ride goes on in its journal; No marks the
// journal closed. A ride that was stopped comes back as it stood. A ride that was running can go on
// with its clock at its true race time, as if the program had never gone (the time since the last
// moment the journal knows counts as ride), or stand stopped at that last moment. A journal that
// another window holds is never offered: this window then works without a journal of its own. True
// when a ride was restored.
bool OfferRestore(MainForm& form);

// Puts a journal's ride into the form as Stop would have left it with the given clock (nothing: the
// ride never got going, and Start begins it afresh): the pass log with its numbers and times, the lap
// table rebuilt from it, the clock and the ride's settings, input, event name and live results.
void RestoreRide(MainForm& form, const JournalContents& contents,
                 const std::optional<JournalContents::Clock>& clock);

// The question OfferRestore asks about a ride, before the answers are explained.
std::string RestoreQuestion(const JournalContents& contents);

}  // namespace korvane
