#include "results/PassLog.h"

#include <gtest/gtest.h>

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
    PassLog log{
        grid,
        {[this](std::int32_t row, const std::string& time) {
             seen.push_back("journal " + std::to_string(row) + " " + time + " [" + grid.Cell(1, row) + "]");
         },
         [this](std::int32_t row) {
             seen.push_back("lap " + std::to_string(row) + " [" + grid.Cell(1, row) + "]");
         }}};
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

}  // namespace
}  // namespace korvane
