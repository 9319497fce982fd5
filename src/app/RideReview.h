#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Retiming.h"
#include "store/JournalContents.h"

namespace korvane {

class MainForm;

// A ride of the rides folder as the review lists it.
struct RideListing {
    std::filesystem::path journal;
    // The first Start, local ("2026-12-22 14:03:05").
    std::string started;
    // The race time the journal last knew ("00:42:10"), or empty.
    std::string length;
    std::int32_t passes = 0;
};

// The rides of a folder, the newest (the ride just stopped) first. Only reads.
std::vector<RideListing> ListRidesForReview(const std::filesystem::path& folder);

// One row of a pass log.
struct LoggedPass {
    std::int32_t row = 0;
    std::string number;
    std::string time;
    bool struck = false;
    // Stamped by hand, put in, or a time typed over: no pass of the sound, which no re-timing changes.
    bool byOperator = false;

    bool operator==(const LoggedPass&) const = default;
};

// A ride opened for review: its journal as read, its own pass log, the settings it ran with and its
// recording. Opening reads the files and changes none of them.
struct ReviewedRide {
    std::filesystem::path journal;
    std::filesystem::path recording;
    JournalContents contents;
    RetimeSettings settings;
    std::vector<LoggedPass> passes;
};

// Throws korvane::Error (in Russian) when the journal cannot be read or holds no ride.
ReviewedRide OpenReviewedRide(const std::filesystem::path& journal);

// What the journal tells a re-timing of its ride's recording: how the sound came to the ride, and
// whether Autostart started it.
void RetimeAsTheRideRan(const JournalContents& journal, RetimeSettings& settings);

// The journal of the ride whose first recording `recording` is, read, when it lies beside it.
std::optional<JournalContents> JournalOfRecording(const std::filesystem::path& recording);

// A pass log as a form holds it after restoring the journal: the rows from 1 that hold a time.
std::vector<LoggedPass> LoggedPasses(const JournalContents& contents);

// A re-timing of a recording as the review shows it.
struct RetimedRide {
    Retiming::Outcome outcome = Retiming::Outcome::BadInput;
    std::vector<RetimedPass> passes;
    std::vector<BlockedSpan> blocked;
    ui::Nanos detectorTick{0};
    // What the re-timing would have shown in message boxes.
    std::vector<std::string> messages;
};

// Re-times the recording with the settings through the one re-timing engine; passes as korvane-replay
// prints them. `stop` may end it early (Outcome::Stopped).
RetimedRide RetimeRide(const std::filesystem::path& recording, const RetimeSettings& settings,
                       Retiming::StopAsked stop = {});

// How the re-timed passes differ from the ride's own (struck rows and the operator's own left out): each
// re-timed pass is paired with the nearest unpaired logged pass within `within` hundredths (the dead time); a
// pair at the same time is unchanged, at another time moved; a re-timed pass without a pair is new, a logged
// one without a pair lost.
struct PassDifferences {
    enum class Kind { Same, Moved, New, Lost };
    struct Item {
        Kind kind = Kind::Same;
        // Indexes into the logged and the re-timed passes, where they take part.
        std::optional<std::size_t> logged;
        std::optional<std::size_t> retimed;
    };
    std::vector<Item> items;
    int moved = 0;
    int added = 0;
    int lost = 0;
    int Count() const { return moved + added + lost; }
};
PassDifferences ComparePasses(const std::vector<LoggedPass>& logged, const std::vector<RetimedPass>& retimed,
                              std::int64_t within);

// What "Применить" did to the form's pass log.
struct AppliedPasses {
    // Why nothing was changed (the ride runs), or empty.
    std::string refusal;
    // The rows given a re-timed pass's time (with it), the re-timed passes put in, and the rows struck
    // for want of a re-timed pass (as they stood).
    std::vector<LoggedPass> moved;
    std::vector<LoggedPass> added;
    std::vector<LoggedPass> struck;
    // Of the struck rows, those that carry a number.
    std::vector<LoggedPass> unmatched;
};

// Changes in the pass log of the form's ride (stopped) only the passes that came from the sound, as
// ComparePasses pairs them with the re-timed passes within `within` hundredths: a moved pass takes its
// re-timed time and onset, a new pass is put in at its time, a pass the re-timing lost is struck. The
// operator's rows (stamped by hand, put in, a time typed over), the numbers, the hand notes, the rows
// already struck and the unchanged passes with their onsets stay as they are. Each change goes through
// the operator's own corrections, so that the journal records it and a restore shows the result.
AppliedPasses ApplyRetimedPasses(MainForm& form, const std::vector<RetimedPass>& retimed,
                                 std::int64_t within);
// The same for the ride of `journal`, refused unless it is the form's own open ride.
AppliedPasses ApplyRetimedPasses(MainForm& form, const std::filesystem::path& journal,
                                 const std::vector<RetimedPass>& retimed, std::int64_t within);

// The operator's list of rows left without their pass.
std::string UnmatchedText(const std::vector<LoggedPass>& unmatched);

// What "Применить" did, for the operator: the refusal, or each change and the numbers left without a pass.
std::string AppliedText(const AppliedPasses& applied);

// "3 отличия: новых 1, пропавших 1, сдвинутых 1", or "Отличий нет".
std::string DifferencesText(const PassDifferences& differences);

}  // namespace korvane
