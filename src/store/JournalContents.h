#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "race/RaceClock.h"

namespace korvane {

// A ride's journal as read back: the history of the pass log in the order it was written, and the last
// known settings and clock.
struct JournalContents {
    // The clock as it stood at a Start, a pass or a Stop: the counters, the four displays, the progress
    // bar and the sound position. Enough to stop the race exactly there.
    struct Clock {
        std::int32_t elapsedHour = 0;
        std::int32_t elapsedMin = 0;
        std::int32_t elapsedSec = 0;
        double hundredths = 0.0;
        std::int32_t leftHour = 0;
        std::int32_t leftMin = 0;
        std::int32_t leftSec = 0;
        double leftHundredths = 0.0;
        std::int32_t progress = 0;
        std::string elapsedText;
        std::string hundredthsText;
        std::string leftText;
        std::string leftHundredthsText;
        std::int64_t rideSample = 0;

        bool operator==(const Clock&) const = default;

        // The race clock's counters, as the clock holds them.
        RaceClock::Counters Counters() const {
            return {elapsedHour, elapsedMin, elapsedSec, hundredths,
                    leftHour,    leftMin,    leftSec,    leftHundredths};
        }
        void SetCounters(const RaceClock::Counters& c) {
            elapsedHour = c.elapsedHour;
            elapsedMin = c.elapsedMin;
            elapsedSec = c.elapsedSec;
            hundredths = c.hundredths;
            leftHour = c.leftHour;
            leftMin = c.leftMin;
            leftSec = c.leftSec;
            leftHundredths = c.leftHundredths;
        }
    };

    struct Settings {
        std::int32_t rideMinutes = 0;
        std::int32_t buffer = 0;
        std::int32_t sensitivity = 0;
        std::int32_t delay = 0;
        bool filter = false;

        bool operator==(const Settings&) const = default;
    };

    // What the ride listened to and how it was shown, besides the timing settings: the sound input (the
    // sound server's name of it, empty for its default), the event's name, and the live results on the
    // local network with their port.
    struct Setup {
        std::string input;
        std::string eventName;
        bool webResults = false;
        std::int32_t webPort = 8080;

        bool operator==(const Setup&) const = default;
    };

    // One write into the pass log: a stamped pass (always column 1) or an edit by the operator; or a
    // correction of its rows: a row struck or returned, a pass put in between (its time the text, its
    // number, which may be empty, the number); or a row's time given back to the sound (its onset the
    // exact seconds).
    struct Cell {
        enum class Kind { Write, Strike, Return, Insert, Onset };
        bool pass = false;
        std::int32_t col = 0;
        std::int32_t row = 0;
        std::string text;
        // For a pass: seconds from the ride's start to its first loud sample.
        double exactSeconds = 0.0;
        Kind kind = Kind::Write;
        // A pass the operator stamped by hand.
        bool manual = false;
        std::string number;

        bool operator==(const Cell&) const = default;
    };

    // A moment of a running ride whose real time the journal knows: a Start, a resume or a heartbeat.
    struct Moment {
        Clock clock;
        // Milliseconds since 1970-01-01 00:00 UTC.
        std::int64_t realMs = 0;

        bool operator==(const Moment&) const = default;
    };

    // A pass the detector stamped, with how much sound had come by then: the race time of its stamp
    // (the clock's counters) and the samples metered since the ride's start. A re-timing of the
    // recording lets the sound come as it came to the ride.
    struct HeardPass {
        double raceSeconds = 0.0;
        std::int64_t rideSample = 0;

        bool operator==(const HeardPass&) const = default;
    };

    // The header line was complete and of a known version.
    bool valid = false;
    // Local date and time of the ride's first Start, as the header gives it ("2026-12-22 14:03:05").
    std::string started;
    bool closed = false;
    std::vector<Cell> cells;
    // The ride's first Start came from Autostart: how many samples of its recording come before the
    // Start (the sound that set it off).
    std::optional<std::int64_t> autostart;
    // A resume followed the first Start.
    bool resumed = false;
    // The detector's passes in the order stamped.
    std::vector<HeardPass> heardPasses;
    std::int32_t passes = 0;
    // The pass-log row that receives the next pass.
    std::int32_t passRow = 1;
    std::optional<Settings> settings;
    // The last setup written; a journal of an older version of the program gives none.
    std::optional<Setup> setup;
    // The clock of the last record that gives one: the last moment of the ride the journal knows.
    std::optional<Clock> clock;
    // The ride was running where the journal ends: its last Start or resume has no Stop after it.
    bool running = false;
    // The latest moment of that run whose real time is known. A journal of an older version of the
    // program gives none.
    std::optional<Moment> lastRunning;
    // Bytes of complete lines: a cut last line ends here, and an append must start here.
    std::size_t completeBytes = 0;
    // Complete lines that could not be read or hold a value the program cannot produce (a damaged or
    // forged file); they are left out. The numbers (counted from 1, the header being line 1) of the
    // first kListedLines of them.
    static constexpr std::size_t kListedLines = 20;
    std::int32_t skippedLines = 0;
    std::vector<std::int64_t> skippedLineNumbers;
};

}  // namespace korvane
