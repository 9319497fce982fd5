#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "export/ResultsSheet.h"
#include "replay/ReplayOptions.h"

namespace korvane::replay {

// Exit statuses of korvane-replay.
inline constexpr int kReplayOk = 0;
inline constexpr int kReplayExportFailed = 1;
// The tables could not be written whole to the output (a full disk, a closed descriptor).
inline constexpr int kReplayOutputFailed = 1;
inline constexpr int kReplayBadInput = 2;

// Draws the results sheet as a PDF document's bytes; false with the reason in `error`. The window's
// program provides it (the drawing is Qt's); without one, --pdf fails with a message.
using PdfMaker = std::function<bool(const ResultsSheet& sheet, std::string& bytes, std::string& error)>;
void SetPdfMaker(PdfMaker maker);

// Re-times the recording: the form without a window, in simulated time, with Start pressed (or
// Autostart armed) at the recording's first sample, until the recording ends or the clock ends the
// ride. Writes the pass log and the lap table (and the standings when asked) to `out`, every box the
// form would show to `err`, and runs the exports asked for. Returns the exit status.
int RunReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err);

// The whole command: the command line (without the program's name), then RunReplay.
int ReplayMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvane::replay
