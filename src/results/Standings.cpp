#include "results/Standings.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>

#include "race/RideSamples.h"
#include "results/LapTable.h"
#include "ride/StartList.h"
#include "ride/Ride.h"

namespace korvane {

namespace {

Standings::Competitor ReadRow(const LapTable& table, int row) {
    Standings::Competitor c;
    c.number = table.Cell(0, row);
    c.row = row;
    Hundredths previous = 0;  // the start of the ride
    for (int col = 1; col < table.ColCount(); ++col) {
        const std::optional<Hundredths> pass = ParsePassTime(table.Cell(col, row));
        if (!pass) continue;
        Standings::Lap lap;
        lap.lap = col;
        lap.pass = *pass;
        if (*pass > previous) lap.duration = *pass - previous;
        previous = *pass;
        c.laps.push_back(lap);
    }
    if (c.laps.empty()) return c;
    c.lastLap = c.laps.back().duration;
    Hundredths timed = 0;
    for (const Standings::Lap& lap : c.laps) {
        if (!lap.duration) continue;
        ++timed;
        if (!c.bestLap || *lap.duration < *c.bestLap) c.bestLap = lap.duration;
    }
    if (timed == 0) return c;
    // The mean, rounded to the nearest hundredth with halves up. Summing shares and remainders
    // instead of the durations: passes typed out of order can make the durations add up past the
    // range of 64 bits.
    Hundredths shares = 0;
    Hundredths remainders = 0;
    for (const Standings::Lap& lap : c.laps) {
        if (!lap.duration) continue;
        shares += *lap.duration / timed;
        remainders += *lap.duration % timed;
    }
    c.averageLap = shares + (remainders + timed / 2) / timed;
    return c;
}

// A sound position as microseconds, in two steps so that no position a ride can reach overflows.
Microseconds SampleMicros(std::int64_t samples) {
    constexpr std::int64_t kRate = kRideSampleRate;
    const std::int64_t rest = samples % kRate * 1000000;
    // Rounded to the nearest microsecond, halves away from zero.
    return samples / kRate * 1000000 + (rest + (rest < 0 ? -kRate / 2 : kRate / 2)) / kRate;
}

Microseconds HundredthsMicros(Hundredths time) {
    // Times typed by hand reach twelve digits of hours; they stop short of the range of 64 bits.
    constexpr Hundredths kLongest = std::numeric_limits<Microseconds>::max() / 10000;
    return std::min(time, kLongest) * 10000;
}

// The pass log's passes of each number in the log's order, each with the onset its row keeps. A lap
// takes the first pass of its time not yet taken, so the k-th lap of a time is the k-th row of it. The
// laps come in the log's order but for the operator's edits, so the search goes on from the pass the
// last lap took and only a lap written by hand looks through all of the competitor's passes.
class PassOnsets {
  public:
    PassOnsets() = default;
    // Views the ride's numbers in place: the ride must outlive it.
    explicit PassOnsets(const Ride& log) {
        for (int row = 1; row < log.RowCount(); ++row) {
            const Pass& pass = log.Row(row);
            const std::string& number = pass.number;
            if (number.empty() || pass.struck) continue;
            const std::optional<Hundredths> time = pass.time.value;
            if (!time) continue;
            std::optional<std::int64_t> onset = pass.onset;
            // A value no ride can reach is no onset.
            if (onset && (*onset > kMaxRideSample || *onset < -kMaxRideSample)) onset.reset();
            const int index = static_cast<int>(passes_.size());
            passes_.push_back({*time, onset});
            const auto [chain, added] = chains_.try_emplace(number, Chain{index, index, index});
            if (!added) {
                passes_[static_cast<std::size_t>(chain->second.last)].next = index;
                chain->second.last = index;
            }
        }
    }

    // The onset of the competitor's next lap that ends at `time`, if its row has one.
    std::optional<std::int64_t> Take(std::string_view number, Hundredths time) {
        const auto it = chains_.find(number);
        if (it == chains_.end()) return std::nullopt;
        Chain& chain = it->second;
        for (const int from : {chain.cursor, chain.first}) {
            for (int i = from; i >= 0; i = passes_[static_cast<std::size_t>(i)].next) {
                LoggedPass& pass = passes_[static_cast<std::size_t>(i)];
                if (pass.taken || pass.time != time) continue;
                pass.taken = true;
                chain.cursor = pass.next;
                return pass.onset;
            }
        }
        return std::nullopt;
    }

  private:
    struct LoggedPass {
        Hundredths time = 0;
        std::optional<std::int64_t> onset;
        bool taken = false;
        int next = -1;  // the number's next pass in the log
    };
    struct Chain {
        int first;
        int last;
        int cursor;
    };

    std::vector<LoggedPass> passes_;
    std::unordered_map<std::string_view, Chain> chains_;
};

void AddExactTimes(Standings::Competitor& c, PassOnsets& onsets) {
    // The start of the ride is sound position 0, the clock's zero.
    std::optional<std::int64_t> previous = 0;
    Microseconds shares = 0;
    Microseconds remainders = 0;
    std::int64_t timed = 0;
    for (const Standings::Lap& lap : c.laps)
        if (lap.duration) ++timed;
    bool allMeasured = true;
    for (Standings::Lap& lap : c.laps) {
        lap.onset = onsets.Take(c.number, lap.pass);
        if (lap.duration) {
            // Onsets in another order than the times (the operator moved a cell) measure nothing.
            if (previous && lap.onset && *lap.onset > *previous) {
                lap.exactDuration = SampleMicros(*lap.onset - *previous);
                lap.exactMeasured = true;
            } else {
                lap.exactDuration = HundredthsMicros(*lap.duration);
                allMeasured = false;
            }
            const bool better = !c.bestLapExact || *lap.exactDuration < *c.bestLapExact;
            if (better) {
                c.bestLapExact = lap.exactDuration;
                c.bestLapExactMeasured = lap.exactMeasured;
            }
            // As the stamped mean: shares and remainders, halves up.
            shares += *lap.exactDuration / timed;
            remainders += *lap.exactDuration % timed;
        }
        previous = lap.onset;
    }
    if (timed == 0) return;
    c.averageLapExact = shares + (remainders + timed / 2) / timed;
    c.averageLapExactMeasured = allMeasured;
}

void AddExactTimes(Standings& s, PassOnsets& onsets) {
    Hundredths bestPass = 0;
    for (std::size_t i = 0; i < s.competitors.size(); ++i) {
        Standings::Competitor& c = s.competitors[i];
        AddExactTimes(c, onsets);
        for (const Standings::Lap& lap : c.laps) {
            if (!lap.exactDuration) continue;
            // As for the stamped record, on an equal time the lap that ended first holds it.
            const bool better = !s.bestExact || *lap.exactDuration < s.bestExact->duration ||
                                (*lap.exactDuration == s.bestExact->duration && lap.pass < bestPass);
            if (!better) continue;
            s.bestExact = Standings::BestExactLap{i, lap.lap, *lap.exactDuration, lap.exactMeasured};
            bestPass = lap.pass;
        }
    }
}

Standings RankLapTable(const LapTable& table);

}  // namespace

Standings ComputeStandings(const LapTable& lapTable) {
    Standings s = RankLapTable(lapTable);
    PassOnsets none;
    AddExactTimes(s, none);
    return s;
}

Standings ComputeStandings(const LapTable& lapTable, const Ride& passLog) {
    Standings s = RankLapTable(lapTable);
    PassOnsets onsets(passLog);
    AddExactTimes(s, onsets);
    return s;
}

namespace {

Standings RankLapTable(const LapTable& table) {
    std::vector<Standings::Competitor> rows;
    rows.reserve(static_cast<std::size_t>(std::max(table.RowCount() - 1, 0)));
    for (int row = 1; row < table.RowCount(); ++row) {
        if (table.Cell(0, row).empty()) continue;
        rows.push_back(ReadRow(table, row));
    }
    // Most laps first; on equal laps the one who got there first; a competitor without a lap goes to
    // the end. Rows keep their table order otherwise. Indexes are sorted, not the records, which are
    // heavy to move about in a long table.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&rows](std::size_t ia, std::size_t ib) {
        const Standings::Competitor& a = rows[ia];
        const Standings::Competitor& b = rows[ib];
        if (a.LapCount() != b.LapCount()) return a.LapCount() > b.LapCount();
        return !a.laps.empty() && a.LastPass() < b.LastPass();
    });
    Standings s;
    s.competitors.reserve(rows.size());
    for (std::size_t i : order) s.competitors.push_back(std::move(rows[i]));
    for (std::size_t i = 0; i < s.competitors.size(); ++i) {
        Standings::Competitor& c = s.competitors[i];
        if (c.laps.empty()) break;
        const Standings::Competitor& leader = s.competitors.front();
        c.place = static_cast<int>(i) + 1;
        c.lapsBehind = leader.LapCount() - c.LapCount();
        if (c.lapsBehind == 0) c.timeBehind = c.LastPass() - leader.LastPass();
        for (const Standings::Lap& lap : c.laps) {
            if (!lap.duration) continue;
            // On an equal time the lap that ended first holds the record.
            const bool better = !s.best || *lap.duration < s.best->duration ||
                                (*lap.duration == s.best->duration && lap.pass < s.best->pass);
            if (better) s.best = Standings::BestLap{i, lap.lap, lap.pass, *lap.duration};
        }
    }
    return s;
}

}  // namespace

std::string FormatExactLap(Microseconds duration, bool measured) {
    const Microseconds ms = (std::max<Microseconds>(duration, 0) + 500) / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return std::string(text) + (measured ? "" : kExactLapMark);
}

const std::string& ExactLapLegend() {
    static const std::string legend = std::string(kExactLapMark) +
                                      " — в круге есть отсечка вручную или добавленная, у которой нет "
                                      "момента звука: круг посчитан по времени отсечек";
    return legend;
}

void NameCompetitors(Standings& s, const StartList& riders) {
    for (Standings::Competitor& c : s.competitors) c.name = riders.NameOf(c.number);
}

}  // namespace korvane
