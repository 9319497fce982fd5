/*
 * Checks a list of decisions against computed standings, then writes them into the competitors,
 * sorts these again and fills in places and gaps from the new order. Sorting moves the entries
 * that the best-lap indexes point to, so those indexes are set again last. Penalties are added to
 * what a competitor already carries, so applying one list twice to the same standings counts it
 * twice.
 */
#include "results/StewardsDecisions.h"

#include <algorithm>
#include <unordered_map>

namespace korvane {

namespace {

// The groups of the standings, top to bottom.
int GroupOf(const Standings::Competitor& c, int countedLaps) {
    // The status outweighs the laps: a disqualified rider with ten laps still lands in group 2.
    // Laps matter only for None.
    switch (c.status) {
        case RiderStatus::None:
            return countedLaps > 0 ? 0 : 1;
        case RiderStatus::Dsq:
            return 2;
        case RiderStatus::Dnf:
            return 3;
        case RiderStatus::Dns:
            return 4;
    }
    return 1;
}

// With 2 laps ridden and 3 taken away this gives 0, so the rider drops to the group without a lap.
int CountedLaps(const Standings::Competitor& c) {
    return std::max(c.LapCount() - c.lapPenalty, 0);
}

Hundredths CountedTime(const Standings::Competitor& c) {
    return c.LastPass() + c.timePenalty;
}

}  // namespace

std::optional<std::string> ApplyDecisions(Standings& s, const std::vector<Decision>& decisions) {
    std::unordered_map<std::string, std::size_t> byNumber;
    // If a number occurs twice, the first competitor keeps it.
    for (std::size_t i = 0; i < s.competitors.size(); ++i) byNumber.try_emplace(s.competitors[i].number, i);
    // Checked first, all of them: a refused list changes nothing.
    std::vector<Hundredths> penalties(s.competitors.size(), 0);
    for (const Decision& d : decisions) {
        const auto it = byNumber.find(d.number);
        if (it == byNumber.end())
            return "Решение о номере «" + d.number + "» не принято: такого номера нет в заезде.";
        // Times are summed per rider, so +10 and -5 are checked as a net 500 hundredths and their
        // order does not matter.
        if (d.kind == Decision::Kind::TimePenalty) penalties[it->second] += d.time;
    }
    for (std::size_t i = 0; i < s.competitors.size(); ++i) {
        if (s.competitors[i].LastPass() + penalties[i] < 0)
            return "Бонус номеру «" + s.competitors[i].number +
                   "» не принят: его время стало бы меньше нуля.";
    }

    // The lookup cannot miss, since unknown numbers were refused above, and the indexes hold
    // because sorting comes later. Of several statuses for one rider the last wins.
    for (const Decision& d : decisions) {
        Standings::Competitor& c = s.competitors[byNumber.at(d.number)];
        switch (d.kind) {
            case Decision::Kind::Status:
                c.status = d.status;
                break;
            case Decision::Kind::TimePenalty:
                c.timePenalty += d.time;
                break;
            case Decision::Kind::LapPenalty:
                c.lapPenalty += d.laps;
                break;
        }
        if (!d.reason.empty()) c.reasons.push_back(d.reason);
    }

    // The record holders by number, to find them again after the order changes.
    const std::optional<std::string> bestOf =
        s.best ? std::optional<std::string>(s.competitors[s.best->competitor].number) : std::nullopt;
    const std::optional<std::string> bestExactOf =
        s.bestExact ? std::optional<std::string>(s.competitors[s.bestExact->competitor].number)
                    : std::nullopt;

    std::stable_sort(s.competitors.begin(), s.competitors.end(),
                     [](const Standings::Competitor& a, const Standings::Competitor& b) {
                         const int la = CountedLaps(a), lb = CountedLaps(b);
                         const int ga = GroupOf(a, la), gb = GroupOf(b, lb);
                         if (ga != gb) return ga < gb;
                         // Outside group 0 all compare equal, so the stable sort leaves them in
                         // their incoming order.
                         if (ga != 0) return false;
                         if (la != lb) return la > lb;
                         return CountedTime(a) < CountedTime(b);
                     });
    const Standings::Competitor* leader = nullptr;
    int place = 0;
    for (Standings::Competitor& c : s.competitors) {
        const int laps = CountedLaps(c);
        c.lapsBehind = 0;
        c.timeBehind.reset();
        if (GroupOf(c, laps) != 0) {
            c.place = 0;
            continue;
        }
        // Group 0 sorts first, so the first ranked rider met is the leader.
        if (!leader) leader = &c;
        c.place = ++place;
        c.lapsBehind = CountedLaps(*leader) - laps;
        // A time gap is given only on equal laps: 360500 against the leader's 360000 gives 500,
        // while a rider one lap down gets lapsBehind 1 and no time.
        if (c.lapsBehind == 0) c.timeBehind = CountedTime(c) - CountedTime(*leader);
    }
    for (std::size_t i = 0; i < s.competitors.size(); ++i) {
        if (bestOf && s.competitors[i].number == *bestOf && s.best) s.best->competitor = i;
        if (bestExactOf && s.competitors[i].number == *bestExactOf && s.bestExact)
            s.bestExact->competitor = i;
    }
    return std::nullopt;
}

}  // namespace korvane
