#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ride/Decision.h"
#include "ride/PassTime.h"

namespace korvane {

class LapTable;
class Ride;
// Exact durations, measured on the sound.
using Microseconds = std::int64_t;

// Where the race stands, read from the lap table: one entry per competitor row, in order of position.
struct Standings {
    // One recognised pass of a competitor: the lap it ended and, when it can be told, how long it took.
    struct Lap {
        int lap = 0;  // the lap table column it stands in, "Круг <lap>"
        Hundredths pass = 0;
        // Empty when the pass is not later than the competitor's previous pass.
        std::optional<Hundredths> duration;

        // Exact times: the sound position of the pass's first loud sample, when the sound gave it (not
        // for a pass stamped by hand, put in afterwards or written over by the operator). Whenever the
        // lap has a duration it has an exact one, measured between the onsets of its two passes (the
        // first lap from the start) or, when one of them has none, the duration of the time texts.
        std::optional<std::int64_t> onset;
        std::optional<Microseconds> exactDuration;
        bool exactMeasured = false;
    };

    struct Competitor {
        int place = 0;  // 1 for the leader; 0 while the competitor has no lap yet
        std::string number;
        int row = 0;  // its lap table row
        std::vector<Lap> laps;
        std::optional<Hundredths> lastLap;
        std::optional<Hundredths> bestLap;
        std::optional<Hundredths> averageLap;
        // Behind the leader: whole laps, or on the same lap count the time of the last pass.
        int lapsBehind = 0;
        std::optional<Hundredths> timeBehind;

        // Exact times of the laps' exact durations; `...Measured` is false when a lap in it is timed by
        // its time texts.
        std::optional<Microseconds> bestLapExact;
        bool bestLapExactMeasured = false;
        std::optional<Microseconds> averageLapExact;
        bool averageLapExactMeasured = false;

        // The rider's name from the start list; empty when the number is not on it.
        std::string name;

        // The stewards' decisions (ApplyDecisions): a status that takes the rider out of the ranking,
        // the time penalties and bonuses added to the last pass, the laps taken away, and the reasons
        // given, in the order the decisions came.
        RiderStatus status = RiderStatus::None;
        Hundredths timePenalty = 0;
        int lapPenalty = 0;
        std::vector<std::string> reasons;

        int LapCount() const { return static_cast<int>(laps.size()); }
        Hundredths LastPass() const { return laps.empty() ? 0 : laps.back().pass; }
    };

    struct BestLap {
        std::size_t competitor = 0;  // index into competitors
        int lap = 0;
        Hundredths pass = 0;
        Hundredths duration = 0;
    };

    std::vector<Competitor> competitors;
    std::optional<BestLap> best;

    // The race's fastest lap by the exact durations, which need not be the one `best` names.
    struct BestExactLap {
        std::size_t competitor = 0;  // index into competitors
        int lap = 0;
        Microseconds duration = 0;
        bool measured = false;
    };
    std::optional<BestExactLap> bestExact;

    // The leader, once some competitor has a lap.
    const Competitor* Leader() const {
        return !competitors.empty() && competitors.front().place == 1 ? &competitors.front() : nullptr;
    }
};

// Reads rows 1..RowCount-1 and columns 0..ColCount-1: column 0 the number, the others the pass times.
// A row without a number is no competitor. A cell that is not a pass time is no pass: the next pass
// is measured from the last recognised one before it.
Standings ComputeStandings(const LapTable& lapTable);
// The same, with the exact times: each lap's pass is found in the ride (rows 1..RowCount-1 not struck,
// by its number and time, the k-th such lap of a competitor as the k-th such row) and its onset taken
// from the pass. The ranking and every other field are those of the lap table alone.
Standings ComputeStandings(const LapTable& lapTable, const Ride& passLog);

// An exact duration as M:SS.mmm, rounded to the millisecond ("1:05.032", "75:00.000"), with the mark
// after it when it is timed by time texts.
std::string FormatExactLap(Microseconds duration, bool measured);
// The mark of an exact time timed by time texts, and what it means.
inline constexpr const char* kExactLapMark = "*";
const std::string& ExactLapLegend();
class StartList;
// Gives each competitor the name the start list has for its number.
void NameCompetitors(Standings& standings, const StartList& riders);

}  // namespace korvane
