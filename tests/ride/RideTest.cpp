#include "ride/Ride.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

// The ride with a journal that notes each line and what the ride then holds at its row, and listeners
// that note each placement and rebuild: the order of journal, change and lap table shows.
struct RideRig : PassJournal {
    Ride ride;
    std::vector<std::string> seen;
    std::set<int> changed;

    RideRig() {
        ride.SetRecord(this);
        ride.Changed.Connect([this](const RideChange& c) {
            for (int row = c.firstRow; row <= c.lastRow; ++row) changed.insert(row);
        });
        ride.Stamped.Connect([this](int row) {
            seen.push_back("lap " + std::to_string(row) + " [" + ride.TimeText(row) + "]" +
                           (ride.Row(row).note.empty() ? "" : " noted"));
        });
        ride.Rearranged.Connect([this] { seen.push_back("rebuild"); });
    }

    void PassStamped(std::int32_t row, const std::string& time) override {
        seen.push_back("journal " + std::to_string(row) + " " + time + " [" + ride.TimeText(row) + "]");
    }
    void ManualPassStamped(std::int32_t row, const std::string& time) override {
        seen.push_back("manual " + std::to_string(row) + " " + time + " [" + ride.TimeText(row) + "]");
    }
    void RowStruck(std::int32_t row, bool struck) override {
        seen.push_back((struck ? "strike " : "return ") + std::to_string(row) +
                       (ride.Row(row).struck ? " [struck]" : " []"));
    }
    void PassInserted(std::int32_t row, const std::string& time, const std::string& number) override {
        seen.push_back("insert " + std::to_string(row) + " " + time + " " + number + " [" +
                       ride.TimeText(row) + "]");
    }
    void PassLogEdited(std::int32_t col, std::int32_t row, const std::string& text) override {
        seen.push_back("edit " + std::to_string(col) + "," + std::to_string(row) + " " + text + " [" +
                       (col == 0 ? ride.Row(row).number : ride.TimeText(row)) + "]");
    }
    void OnsetSet(std::int32_t row, double seconds) override {
        seen.push_back("onset " + std::to_string(row) + " " + std::to_string(seconds));
    }

    // The numbers and times of rows 1 .. NextRow-1, "number time" each, "~" before a struck row.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int r = 1; r < ride.NextRow(); ++r)
            rows.push_back((ride.Row(r).struck ? "~" : "") + ride.Row(r).number + " " + ride.TimeText(r));
        return rows;
    }
    void StampAt(const char* time) { ride.Stamp(*ParsePassTime(time), std::nullopt); }
};

TEST(Ride, StampsTheJournalFirstThenTheRowThenTheLapTable) {
    RideRig rig;
    rig.ride.Type(0, 1, "7");
    rig.seen.clear();
    rig.StampAt("00:00:01:50");
    rig.StampAt("00:00:02:00");
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"journal 1 00:00:01:50 []", "lap 1 [00:00:01:50]",
                                                  "journal 2 00:00:02:00 []", "lap 2 [00:00:02:00]"}));
    EXPECT_EQ(rig.ride.NextRow(), 3);
    // Four rows stay free below the next one; a number typed ahead stays with its pass.
    EXPECT_EQ(rig.ride.RowCount(), 7);
    EXPECT_EQ(rig.ride.Row(1).number, "7");
    EXPECT_EQ(rig.ride.Row(1).origin, PassOrigin::Detected);
    EXPECT_EQ(rig.ride.Row(2).time.value, 200);
}

TEST(Ride, AHandStampedPassIsJournaledAsManualAndNotedBeforeItShows) {
    RideRig rig;
    rig.StampAt("00:00:01:50");
    rig.ride.StampByHand(200);
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"journal 1 00:00:01:50 []", "lap 1 [00:00:01:50]",
                                                  "manual 2 00:00:02:00 []", "lap 2 [00:00:02:00] noted"}));
    EXPECT_EQ(rig.ride.Row(2).note, Ride::kManualNote);
    EXPECT_EQ(rig.ride.Row(2).origin, PassOrigin::ByHand);
    EXPECT_EQ(rig.ride.Row(2).onset, std::nullopt);
    rig.ride.Reset();
    EXPECT_EQ(rig.ride.Row(2).note, "");
}

// A pass by hand has no onset, a pass put in between has none and moves the rows below with theirs, and
// a new race keeps none.
TEST(Ride, KeepsEachPassesOnsetWithItsRow) {
    RideRig rig;
    rig.ride.Stamp(100, 22050);
    rig.ride.StampByHand(200);
    rig.ride.Stamp(300, 66150);
    EXPECT_FALSE(rig.ride.PutIn("00:00:00:50", "4"));
    EXPECT_EQ(rig.Rows(),
              (std::vector<std::string>{"4 00:00:00:50", " 00:00:01:00", " 00:00:02:00", " 00:00:03:00"}));
    EXPECT_EQ(rig.ride.Row(1).onset, std::nullopt);
    EXPECT_EQ(rig.ride.Row(1).origin, PassOrigin::PutIn);
    EXPECT_EQ(rig.ride.Row(2).onset, 22050);
    EXPECT_EQ(rig.ride.Row(3).onset, std::nullopt);
    EXPECT_EQ(rig.ride.Row(4).onset, 66150);
    rig.ride.Reset();
    for (int row = 0; row < 6; ++row) EXPECT_EQ(rig.ride.Row(row).onset, std::nullopt) << row;
    EXPECT_EQ(rig.ride.NextRow(), 1);
    EXPECT_EQ(rig.ride.RowCount(), Ride::kClearedRowCount);
}

TEST(Ride, StrikesOnlyStampedRowsJournalFirstAndRebuildsOnce) {
    RideRig rig;
    for (const char* t : {"00:00:01:00", "00:00:02:00", "00:00:03:00"}) rig.StampAt(t);
    rig.ride.Type(0, 4, "9");  // typed ahead: no pass to strike
    rig.seen.clear();
    EXPECT_TRUE(rig.ride.Strike({1, 3, 4, 0, 99}, true));
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"strike 1 []", "strike 3 []", "rebuild"}));
    EXPECT_FALSE(rig.ride.Row(4).struck);
    rig.seen.clear();
    EXPECT_FALSE(rig.ride.Strike({1, 3}, true));
    EXPECT_TRUE(rig.seen.empty());
    EXPECT_TRUE(rig.ride.Strike({3}, false));
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"return 3 [struck]", "rebuild"}));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"~ 00:00:01:00", " 00:00:02:00", " 00:00:03:00"}));
}

struct PutInCase {
    const char* time;
    std::vector<std::string> rows;
};

TEST(Ride, PutsAPassInByTimeMovingTheRowsBelowWithTheirNumbersAndMarks) {
    const std::vector<PutInCase> cases = {
        {"00:00:00:50", {"5 00:00:00:50", "1 00:00:01:00", "~2 00:00:02:00", "3 00:00:03:00"}},
        {"00:00:02:00", {"1 00:00:01:00", "~2 00:00:02:00", "5 00:00:02:00", "3 00:00:03:00"}},
        {"00:00:02:50", {"1 00:00:01:00", "~2 00:00:02:00", "5 00:00:02:50", "3 00:00:03:00"}},
        {"00:00:09:00", {"1 00:00:01:00", "~2 00:00:02:00", "3 00:00:03:00", "5 00:00:09:00"}},
        {"100:00:00:00", {"1 00:00:01:00", "~2 00:00:02:00", "3 00:00:03:00", "5 100:00:00:00"}},
    };
    for (const PutInCase& c : cases) {
        SCOPED_TRACE(c.time);
        RideRig rig;
        for (const char* t : {"00:00:01:00", "00:00:02:00", "00:00:03:00"}) rig.StampAt(t);
        for (int r = 1; r <= 3; ++r) rig.ride.Type(0, r, std::to_string(r));
        rig.ride.Strike({2}, true);
        rig.ride.Type(0, 4, "8");  // typed ahead for the next pass
        rig.seen.clear();
        rig.changed.clear();
        EXPECT_FALSE(rig.ride.PutIn(c.time, "5"));
        EXPECT_EQ(rig.Rows(), c.rows);
        ASSERT_EQ(rig.seen.size(), 2u);
        EXPECT_EQ(rig.seen.back(), "rebuild");
        // The number typed ahead stays with the row the next pass goes into, and every row that moved
        // is told of.
        EXPECT_EQ(rig.ride.NextRow(), 5);
        EXPECT_EQ(rig.ride.Row(5).number, "8");
        const int at = rig.ride.PutInRowFor(c.time) - 1;
        for (int row = at; row <= 5; ++row) EXPECT_TRUE(rig.changed.count(row)) << row;
    }
}

TEST(Ride, AnInvalidTimeIsToldAndChangesNothing) {
    for (const char* bad : {"", "12:30", "00:00:61:00", "0:0:1:00", "00:00:01:5", "00:00:01:50 ", "abc"}) {
        SCOPED_TRACE(bad);
        RideRig rig;
        rig.StampAt("00:00:01:00");
        rig.seen.clear();
        const auto problem = rig.ride.PutIn(bad, "5");
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("не время отсечки"), std::string::npos);
        EXPECT_TRUE(rig.seen.empty());
        EXPECT_EQ(rig.Rows(), (std::vector<std::string>{" 00:00:01:00"}));
        EXPECT_EQ(rig.ride.RowCount(), 6);
    }
}

// What the operator types is kept as typed: a time in the log's own form is a number, any other text is
// shown as it is and is no time; a time typed is the operator's, without the sound's onset.
TEST(Ride, TypedTimesAreTheOperatorsAndKeepTheirText) {
    struct Typed {
        const char* text;
        std::optional<Hundredths> value;
    };
    for (const Typed& t : {Typed{"00:00:04:10", 410}, Typed{"000:00:04:10", 410}, Typed{"4:10", std::nullopt},
                           Typed{"00:00:60:00", 6000}, Typed{"", std::nullopt}}) {
        SCOPED_TRACE(t.text);
        RideRig rig;
        rig.ride.Stamp(100, 2205);
        rig.seen.clear();
        EXPECT_TRUE(rig.ride.Type(1, 1, t.text));
        EXPECT_EQ(rig.seen.front(), std::string("edit 1,1 ") + t.text + " [00:00:01:00]");
        EXPECT_EQ(rig.ride.TimeText(1), t.text);
        EXPECT_EQ(rig.ride.Row(1).time.value, t.value);
        EXPECT_EQ(rig.ride.Row(1).onset, std::nullopt);
        EXPECT_EQ(rig.ride.Row(1).origin, *t.text ? PassOrigin::Typed : PassOrigin::None);
    }
}

// Whether an edit touches a pass decides whether the lap table is built again: a number typed ahead
// does not, a pass's own number or time does; the same text again is no edit and writes nothing.
TEST(Ride, TypingTellsWhetherARowIsOrWasAPass) {
    RideRig rig;
    rig.StampAt("00:00:01:00");
    EXPECT_FALSE(rig.ride.Type(0, 3, "5"));
    EXPECT_TRUE(rig.ride.Type(0, 1, "7"));
    rig.seen.clear();
    EXPECT_FALSE(rig.ride.Type(0, 1, "7"));
    EXPECT_TRUE(rig.seen.empty());
    EXPECT_TRUE(rig.ride.Type(1, 1, ""));             // was a pass
    EXPECT_TRUE(rig.ride.Type(1, 4, "00:00:09:00"));  // is one now
    EXPECT_FALSE(rig.ride.Type(2, 1, "x"));           // no such column
    EXPECT_FALSE(rig.ride.Type(0, 0, "x"));           // the header is not the operator's
}

// A re-timing gives only stamped rows their onset, journaled first.
TEST(Ride, SetsOnsetsOfStampedRowsOnly) {
    RideRig rig;
    rig.StampAt("00:00:01:00");
    rig.seen.clear();
    rig.ride.SetOnset(1, 0.5);
    rig.ride.SetOnset(2, 0.5);
    rig.ride.SetOnset(0, 0.5);
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"onset 1 0.500000"}));
    EXPECT_EQ(rig.ride.Row(1).onset, 11025);
    EXPECT_EQ(rig.ride.Row(2).onset, std::nullopt);
}

// A new race empties the rows shown; a row beyond them keeps its cells, as a grid's column emptied keeps
// what lies below its rows.
TEST(Ride, AResetEmptiesTheRowsShownAndKeepsWhatLiesBeyond) {
    RideRig rig;
    rig.ride.RestoreTyped(0, 9, "far");
    rig.ride.Type(0, 2, "7");
    rig.StampAt("00:00:01:00");
    rig.ride.Strike({1}, true);
    rig.changed.clear();
    rig.ride.Reset();
    EXPECT_EQ(rig.ride.Row(2).number, "");
    EXPECT_FALSE(rig.ride.Row(1).HasTime());
    EXPECT_FALSE(rig.ride.Row(1).struck);
    EXPECT_EQ(rig.ride.Row(9).number, "far");
    for (int row = 1; row <= 9; ++row) EXPECT_TRUE(rig.changed.count(row)) << row;
}

// A restore puts the record back without writing it again.
TEST(Ride, ARestoreWritesNothing) {
    RideRig rig;
    rig.ride.RestoreTyped(0, 1, "7");
    rig.ride.RestoreStamp(1, "00:00:01:00", 2205, false);
    rig.ride.RestoreStamp(2, "00:00:02:00", 4410, true);
    rig.ride.RestorePutIn(1, "00:00:00:50", "4");
    rig.ride.RestoreStrike(3, true);
    rig.ride.RestoreOnset(2, 999);
    rig.ride.RestorePosition(4, 8);
    EXPECT_TRUE(rig.seen.empty());
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"4 00:00:00:50", "7 00:00:01:00", "~ 00:00:02:00"}));
    EXPECT_EQ(rig.ride.Row(2).onset, 999);
    EXPECT_EQ(rig.ride.Row(3).onset, std::nullopt);
    EXPECT_EQ(rig.ride.Row(3).note, Ride::kManualNote);
    EXPECT_EQ(rig.ride.RowCount(), 8);
}

}  // namespace
}  // namespace korvane
