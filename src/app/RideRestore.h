#pragma once

#include <string>

#include "app/JournalContents.h"

namespace korvane {

class TForm1;

// At start-up: when the newest ride's journal is not closed (the program was killed, crashed or closed
// during a ride), asks whether to restore that ride. Yes puts it back into the form, stopped, and the
// ride goes on in its journal; No marks the journal closed. True when a ride was restored.
bool OfferRestore(TForm1& form);

// Puts a journal's ride into the form as Stop would have left it at the last recorded moment: the pass
// log with its numbers and times, the lap table rebuilt from it, the clock and the ride's settings.
void RestoreRide(TForm1& form, const JournalContents& contents);

// The question OfferRestore asks.
std::string RestoreQuestion(const JournalContents& contents);

}  // namespace korvane
