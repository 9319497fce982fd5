/*
 * Checks how stewards' decisions rearrange standings that are already computed. Each test builds a
 * small lap table, lets ComputeStandings rank it, then passes a list of decisions to
 * ApplyDecisions, which changes the Standings in place and returns nothing on success or a message
 * on refusal. Order flattens the result into strings, so a failure shows the whole ranking. Times
 * count in hundredths of a second: a pass at 00:01:00:00 is 6000.
 */
#include "results/StewardsDecisions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/LapTable.h"

namespace korvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A lap table as the builder leaves it: the header, then a rider per row (number, then pass times).
Standings StandingsOf(const Rows& rows) {
    LapTable table;
    // Starts at one so that column 0, the rider's number, exists even without rows. For kRace the
    // widest row has three cells, giving three columns and, with the header, five rows.
    std::size_t widest = 1;
    for (const auto& row : rows) widest = std::max(widest, row.size());
    table.SetColCount(static_cast<int>(widest));
    table.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t col = 1; col < widest; ++col)
        table.SetCell(static_cast<int>(col), 0, "Круг " + std::to_string(col));
    // Row 0 belongs to the header, hence the shift by one. A short row leaves its last cells
    // unwritten, which is how 30 gets one lap where the others get two.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t col = 0; col < rows[r].size(); ++col)
            table.SetCell(static_cast<int>(col), static_cast<int>(r) + 1, rows[r][col]);
    return ComputeStandings(table);
}

// "number place lapsBehind timeBehind", top to bottom.
std::vector<std::string> Order(const Standings& s) {
    std::vector<std::string> order;
    // timeBehind is empty for a rider who is a lap down or unranked, so it is tested before it is
    // dereferenced.
    for (const Standings::Competitor& c : s.competitors)
        order.push_back(c.number + " " + std::to_string(c.place) + " " + std::to_string(c.lapsBehind) + " " +
                        (c.timeBehind ? FormatPassTime(*c.timeBehind) : "-"));
    return order;
}

// Decision is filled by position: number, kind, status, time, laps, reason. What a kind does not
// use stays None, zero or empty.
Decision Status(const char* number, RiderStatus status) {
    return {number, Decision::Kind::Status, status, 0, 0, ""};
}
// The sign gives the direction: 150 adds a second and a half, -300 takes three seconds off.
Decision Seconds(const char* number, Hundredths time, const char* reason = "") {
    return {number, Decision::Kind::TimePenalty, RiderStatus::None, time, 0, reason};
}
Decision Laps(const char* number, int laps) {
    return {number, Decision::Kind::LapPenalty, RiderStatus::None, 0, laps, ""};
}

// Three riders on two laps and one on one; 12 leads by a second over 7.
const Rows kRace = {{"12", "00:01:00:00", "00:02:00:00"},
                    {"7", "00:01:01:00", "00:02:01:00"},
                    {"5", "00:01:02:00", "00:02:02:00"},
                    {"30", "00:01:10:00"}};

struct RankCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::vector<Decision> decisions;
    std::vector<std::string> order;
};

class StewardsDecisions : public ::testing::TestWithParam<RankCase> {};

TEST_P(StewardsDecisions, RankTheRidersAgain) {
    Standings s = StandingsOf(kRace);
    ASSERT_EQ(ApplyDecisions(s, GetParam().decisions), std::nullopt);
    EXPECT_EQ(Order(s), GetParam().order);
    // Guards the dereference below. best refers to its holder by index, so the index must follow
    // when riders change places.
    ASSERT_NE(s.best, std::nullopt);
    // The fastest lap keeps its holder, wherever the holder now stands.
    EXPECT_EQ(s.competitors[s.best->competitor].number, "12");
}

// With 150 added, 12 goes from 12000 to 12150 and lands between 7 at 12100 and 5 at 12200. Losing
// a lap leaves 12 with one lap at 12000, behind 30, whose only lap ended at 7000. Taking five laps
// from 30 stops at none, so it loses its place and shows 0.
INSTANTIATE_TEST_SUITE_P(
    Decisions, StewardsDecisions,
    ::testing::Values(RankCase{"NoneKeepTheOrder",
                               {},
                               {"12 1 0 00:00:00:00", "7 2 0 00:00:01:00", "5 3 0 00:00:02:00", "30 4 1 -"}},
                      RankCase{"ATimePenaltyMovesTheLastPass",
                               {Seconds("12", 150, "фальстарт")},
                               {"7 1 0 00:00:00:00", "12 2 0 00:00:00:50", "5 3 0 00:00:01:00", "30 4 1 -"}},
                      RankCase{"ABonusMovesItBack",
                               {Seconds("5", -300)},
                               {"5 1 0 00:00:00:00", "12 2 0 00:00:01:00", "7 3 0 00:00:02:00", "30 4 1 -"}},
                      // One lap down at the time it really crossed: behind a rider who made that lap sooner.
        RankCase{"LapsTakenAwayCountNoMore",
                               {Laps("12", 1)},
                               {"7 1 0 00:00:00:00", "5 2 0 00:00:01:00", "30 3 1 -", "12 4 1 -"}},
                      RankCase{"AllLapsTakenAwayIsNoLap",
                               {Laps("30", 5)},
                               {"12 1 0 00:00:00:00", "7 2 0 00:00:01:00", "5 3 0 00:00:02:00", "30 0 0 -"}},
                      RankCase{"TheUnrankedGoLastDsqDnfDns",
                               {Status("30", RiderStatus::Dns), Status("12", RiderStatus::Dnf),
                                Status("7", RiderStatus::Dsq)},
                               {"5 1 0 00:00:00:00", "7 0 0 -", "12 0 0 -", "30 0 0 -"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StewardsDecisionsKept, TheDecisionsStayWithTheRider) {
    Standings s = StandingsOf(kRace);
    // Decisions about one rider add up: 1000 - 200 gives 800. Four decisions leave one reason,
    // since empty reasons are not kept.
    ASSERT_EQ(ApplyDecisions(s, {Seconds("7", 1000, "фальстарт"), Seconds("7", -200), Laps("7", 1),
                                 Status("7", RiderStatus::Dsq)}),
              std::nullopt);
    // The only unranked rider stands last, so back() finds 7.
    const Standings::Competitor& c = s.competitors.back();
    EXPECT_EQ(c.number, "7");
    EXPECT_EQ(c.status, RiderStatus::Dsq);
    EXPECT_EQ(c.timePenalty, 800);
    EXPECT_EQ(c.lapPenalty, 1);
    EXPECT_EQ(c.reasons, std::vector<std::string>{"фальстарт"});
}

// A decision about a number not in the ride, or a bonus below the start, is refused and changes nothing.
TEST(StewardsDecisionsKept, ARefusedListChangesNothing) {
    const Standings before = StandingsOf(kRace);
    struct Refused {
        std::vector<Decision> decisions;
        const char* told;
    };
    // The first list puts a good decision before the bad one, so applying them one by one would
    // leave a penalty on 12. In the second, 30 last passed at 7000, and -7001 would make that -1.
    for (const Refused& r : {Refused{{Seconds("12", 100), Status("99", RiderStatus::Dnf)},
                                     "Решение о номере «99» не принято: такого номера нет в заезде."},
                             Refused{{Status("7", RiderStatus::Dsq), Seconds("30", -7001)},
                                     "Бонус номеру «30» не принят: его время стало бы меньше нуля."}}) {
        Standings s = before;
        EXPECT_EQ(ApplyDecisions(s, r.decisions), std::optional<std::string>(r.told));
        EXPECT_EQ(Order(s), Order(before));
        // Order shows neither status nor penalty, so both are checked here.
        for (const Standings::Competitor& c : s.competitors) {
            EXPECT_EQ(c.status, RiderStatus::None);
            EXPECT_EQ(c.timePenalty, 0);
        }
    }
}

}  // namespace
}  // namespace korvane
