#include "results/PassLog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/StringGrid.h"

namespace korvane {
namespace {

// The pass log with its grid alone; each outlet notes the row it is given and what the grid then holds
// there, so the order of journal, grid and lap table shows.
struct LogRig {
    ui::StringGrid grid{"passLog", 2, 5};
    std::vector<std::string> seen;
    PassLog log{grid,
                {[this](std::int32_t row, const std::string& time, bool manual) {
                     seen.push_back(std::string(manual ? "manual " : "journal ") + std::to_string(row) + " " +
                                    time + " [" + grid.Cell(1, row) + "]");
                 },
                 [this](std::int32_t row) {
                     seen.push_back("lap " + std::to_string(row) + " [" + grid.Cell(1, row) + "]" +
                                    (grid.RowNote(row).empty() ? "" : " noted"));
                 },
                 [this](std::int32_t row, bool struck) {
                     seen.push_back((struck ? "strike " : "return ") + std::to_string(row) +
                                    (grid.RowStruck(row) ? " [struck]" : " []"));
                 },
                 [this](std::int32_t row, const std::string& time, const std::string& number) {
                     seen.push_back("insert " + std::to_string(row) + " " + time + " " + number + " [" +
                                    grid.Cell(1, row) + "]");
                 },
                 [this] { seen.push_back("rebuild"); }}};

    // The numbers and times of rows 1 .. NextRow-1, "number time" each, "~" before a struck row.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int r = 1; r < log.NextRow(); ++r)
            rows.push_back((grid.RowStruck(r) ? "~" : "") + grid.Cell(0, r) + " " + grid.Cell(1, r));
        return rows;
    }
};

TEST(PassLog, StampsTheJournalFirstThenTheGridThenTheLapTable) {
    LogRig rig;
    rig.grid.SetCell(0, 1, "7");
    rig.log.Stamp("00:00:01:50");
    rig.log.Stamp("00:00:02:00");
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"journal 1 00:00:01:50 []", "lap 1 [00:00:01:50]",
                                                  "journal 2 00:00:02:00 []", "lap 2 [00:00:02:00]"}));
    EXPECT_EQ(rig.log.NextRow(), 3);
    // Four rows stay free below the next one; a number typed ahead stays.
    EXPECT_EQ(rig.grid.RowCount(), 7);
    EXPECT_EQ(rig.grid.Cell(0, 1), "7");
    EXPECT_EQ(rig.grid.Cell(1, 2), "00:00:02:00");
}

// The onset is with the row before its time shows, so whatever reads the time finds it; a pass by hand
// has none, a pass put in between has none and moves the rows below with theirs, and a new race keeps
// none.
TEST(PassLog, KeepsEachPassesOnsetWithItsRow) {
    LogRig rig;
    std::vector<std::optional<std::int64_t>> seenWithTime;
    rig.grid.CellChanged.Connect([&](int col, int row) {
        if (col == 1 && !rig.grid.Cell(1, row).empty()) seenWithTime.push_back(rig.grid.RowValue(row));
    });
    rig.grid.SetRowValue(2, 5);  // left over: a pass by hand must not take it
    rig.log.Stamp("00:00:01:00", 22050);
    rig.log.StampByHand("00:00:02:00");
    rig.log.Stamp("00:00:03:00", 66150);
    EXPECT_EQ(seenWithTime, (std::vector<std::optional<std::int64_t>>{22050, std::nullopt, 66150}));
    EXPECT_FALSE(rig.log.Insert("00:00:00:50", "4"));
    EXPECT_EQ(rig.Rows(),
              (std::vector<std::string>{"4 00:00:00:50", " 00:00:01:00", " 00:00:02:00", " 00:00:03:00"}));
    EXPECT_EQ(rig.grid.RowValue(1), std::nullopt);
    EXPECT_EQ(rig.grid.RowValue(2), 22050);
    EXPECT_EQ(rig.grid.RowValue(3), std::nullopt);
    EXPECT_EQ(rig.grid.RowValue(4), 66150);
    rig.log.StartOver();
    for (int row = 0; row < 6; ++row) EXPECT_EQ(rig.grid.RowValue(row), std::nullopt) << row;
}

TEST(PassLog, GoesOnAtARestoredRowAndStartsOverAtTheFirst) {
    LogRig rig;
    rig.log.ResumeAt(9);
    rig.grid.SetRowCount(13);
    rig.log.Stamp("00:01:00:00");
    EXPECT_EQ(rig.grid.Cell(1, 9), "00:01:00:00");
    EXPECT_EQ(rig.log.NextRow(), 10);
    EXPECT_EQ(rig.grid.RowCount(), 14);
    rig.log.StartOver();
    rig.grid.SetRowCount(5);
    rig.log.Stamp("00:00:00:09");
    EXPECT_EQ(rig.grid.Cell(1, 1), "00:00:00:09");
    EXPECT_EQ(rig.log.NextRow(), 2);
}

TEST(PassLog, AHandStampedPassIsJournaledAsManualAndNotedBeforeItShows) {
    LogRig rig;
    rig.log.Stamp("00:00:01:50");
    rig.log.StampByHand("00:00:02:00");
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"journal 1 00:00:01:50 []", "lap 1 [00:00:01:50]",
                                                  "manual 2 00:00:02:00 []", "lap 2 [00:00:02:00] noted"}));
    // The time text is the detector's; only the note tells them apart.
    EXPECT_EQ(rig.grid.Cell(1, 2), "00:00:02:00");
    EXPECT_EQ(rig.grid.RowNote(1), "");
    EXPECT_EQ(rig.grid.RowNote(2), PassLog::kManualNote);
    // A new race has no marks left.
    rig.log.StartOver();
    EXPECT_EQ(rig.grid.RowNote(2), "");
}

TEST(PassLog, StrikesOnlyStampedRowsJournalFirstAndRebuildsOnce) {
    LogRig rig;
    for (const char* t : {"00:00:01:00", "00:00:02:00", "00:00:03:00"}) rig.log.Stamp(t);
    rig.grid.SetCell(0, 4, "9");  // typed ahead: no pass to strike
    rig.seen.clear();
    EXPECT_TRUE(rig.log.Strike({1, 3, 4, 0, 99}, true));
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"strike 1 []", "strike 3 []", "rebuild"}));
    EXPECT_TRUE(rig.grid.RowStruck(1) && !rig.grid.RowStruck(2) && rig.grid.RowStruck(3));
    EXPECT_FALSE(rig.grid.RowStruck(4));
    // Striking again changes nothing and rebuilds nothing.
    rig.seen.clear();
    EXPECT_FALSE(rig.log.Strike({1, 3}, true));
    EXPECT_TRUE(rig.seen.empty());
    EXPECT_TRUE(rig.log.Strike({3}, false));
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"return 3 [struck]", "rebuild"}));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"~ 00:00:01:00", " 00:00:02:00", " 00:00:03:00"}));
}

struct InsertCase {
    const char* time;
    std::vector<std::string> rows;
};

TEST(PassLog, PutsAPassInByTimeMovingTheRowsBelowWithTheirNumbersAndMarks) {
    const std::vector<InsertCase> cases = {
        {"00:00:00:50", {"5 00:00:00:50", "1 00:00:01:00", "~2 00:00:02:00", "3 00:00:03:00"}},
        {"00:00:02:00", {"1 00:00:01:00", "~2 00:00:02:00", "5 00:00:02:00", "3 00:00:03:00"}},
        {"00:00:02:50", {"1 00:00:01:00", "~2 00:00:02:00", "5 00:00:02:50", "3 00:00:03:00"}},
        {"00:00:09:00", {"1 00:00:01:00", "~2 00:00:02:00", "3 00:00:03:00", "5 00:00:09:00"}},
        {"100:00:00:00", {"1 00:00:01:00", "~2 00:00:02:00", "3 00:00:03:00", "5 100:00:00:00"}},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.time);
        LogRig rig;
        for (const char* t : {"00:00:01:00", "00:00:02:00", "00:00:03:00"}) rig.log.Stamp(t);
        for (int r = 1; r <= 3; ++r) rig.grid.SetCell(0, r, std::to_string(r));
        rig.log.Strike({2}, true);
        rig.grid.SetCell(0, 4, "8");  // typed ahead for the next pass
        rig.seen.clear();
        EXPECT_FALSE(rig.log.Insert(c.time, "5"));
        EXPECT_EQ(rig.Rows(), c.rows);
        EXPECT_EQ(rig.seen.size(), 2u);
        EXPECT_EQ(rig.seen.back(), "rebuild");
        // The number typed ahead stays with the row the next pass goes into.
        EXPECT_EQ(rig.log.NextRow(), 5);
        EXPECT_EQ(rig.grid.Cell(0, 5), "8");
    }
}

TEST(PassLog, AnInvalidTimeIsToldAndChangesNothing) {
    for (const char* bad : {"", "12:30", "00:00:61:00", "0:0:1:00", "00:00:01:5", "00:00:01:50 ", "abc"}) {
        SCOPED_TRACE(bad);
        LogRig rig;
        rig.log.Stamp("00:00:01:00");
        rig.seen.clear();
        const auto problem = rig.log.Insert(bad, "5");
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("не время отсечки"), std::string::npos);
        EXPECT_TRUE(rig.seen.empty());
        EXPECT_EQ(rig.Rows(), (std::vector<std::string>{" 00:00:01:00"}));
        EXPECT_EQ(rig.grid.RowCount(), 6);
    }
}

}  // namespace
}  // namespace korvane
