// The operator's corrections of the pass log through the form: a pass stamped by hand, a pass put in
// afterwards, rows struck and returned; the lap table, the standings and the exports follow, and the
// journal brings every correction back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/RideDriver.h"
#include "app/RideRestore.h"
#include "export/TextExport.h"
#include "export/WorkbookExport.h"
#include "results/Standings.h"
#include "store/JournalFormat.h"
#include "store/RidesFolder.h"
#include "support/FormFixture.h"
#include "support/RideCells.h"
#include "support/TempDataHome.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Flattens the grid row by row, header row 0 included, so that two grids compare with a single ==.
// Row notes and strike marks are not part of the list, so the tests check RowNote and RowStruck on
// their own.
template <class Grid>
std::vector<std::string> Cells(const Grid& grid) {
    std::vector<std::string> cells;
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < grid.ColCount(); ++col) cells.push_back(grid.Cell(col, row));
    return cells;
}

// Returns the first journal the directory gives, in no set order, so the folder must hold exactly
// one for the answer to mean anything. Without one the test is marked failed but goes on with
// empty contents.
JournalContents OnlyJournal(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".journal") return ReadJournal(e.path());
    ADD_FAILURE() << "no journal";
    return {};
}

// Everything the lap table feeds: the table itself, its standings and both export files.
struct Results {
    std::vector<std::string> lapTable;
    std::string standings;
    std::string text;
    std::string workbook;
    // Compares all four members, the workbook's bytes included, although PrintTo leaves those out
    // of a failure message because they are not readable text.
    bool operator==(const Results&) const = default;
    // GoogleTest finds this through argument-dependent lookup and uses it when an EXPECT_EQ on two
    // Results fails.
    friend void PrintTo(const Results& r, std::ostream* os) {
        for (const std::string& c : r.lapTable) *os << c << "|";
        *os << "\n" << r.standings << "\n" << r.text;
    }

    // Builds every member from the one lap table passed in, so two Results differ only when the
    // tables or what is computed from them differ. The leader and the best lap are optional: with
    // no competitors the string simply stays without them.
    static Results Of(const LapTable& lap) {
        const Standings s = ComputeStandings(lap);
        std::string standings;
        for (const Standings::Competitor& c : s.competitors) standings += c.number + ";";
        if (const Standings::Competitor* leader = s.Leader()) standings += "leader " + leader->number;
        if (s.best) standings += " best " + FormatPassTime(s.best->duration);
        return {Cells(lap), standings, LapTableTextFile(lap), LapTableWorkbook(lap)};
    }
};

// The temporary data home belongs to the fixture and outlives every form built in a test body.
// That is how a second form finds the journal the first one left.
class PassCorrection : public ::testing::Test {
  protected:
    test::TempDataHome home_;
};

// The inner block drops its form without ending the ride, so the journal stays unfinished and the
// second form is offered it. The first half checks the live form and what it wrote, the second
// half checks what comes back.
TEST_F(PassCorrection, AHandStampedPassTakesTheClocksTimeIsJournaledAsManualAndComesBackMarked) {
    std::string handTime;
    {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        // Before the ride there is no time to stamp.
        f.Ui().manualPassButton.Click();
        EXPECT_EQ(f.CurrentRide().NextRow(), 1);
        ride.Start();
        // Numbers are typed ahead into rows 1 to 3, before their passes exist. Each pass then
        // finds its number waiting and is placed in the lap table at once.
        ride.Type(0, 1, "7");
        ride.Type(0, 2, "7");
        ride.Type(0, 3, "9");
        ride.RunFor(1200ms);
        ride.Pass();
        // Right after the detector's pass, inside its dead time: the operator's word counts anyway.
        ASSERT_GT(f.Detector().DeadLeft(), 0);
        // The loop does not run between this reading and the click below, so simulated time stands
        // still and the stamped text must match exactly.
        const std::string expected = FormatPassTime(f.Clock().ShownTime());
        f.Ui().manualPassButton.Click();
        handTime = f.Ui().passLog.Cell(1, 2);
        EXPECT_EQ(handTime, expected);
        EXPECT_EQ(f.Ui().passLog.RowNote(2), Ride::kManualNote);
        EXPECT_EQ(f.Ui().passLog.RowNote(1), "");
        // Placed live, as the second lap of number 7.
        EXPECT_EQ(f.Ui().lapTable.Cell(2, 1), handTime);
        ride.RunFor(700ms);
        f.Ui().manualPassButton.Click();
        EXPECT_EQ(f.Ui().lapTable.Cell(0, 2), "9");
        // The table as built pass by pass must equal the one Refresh rebuilds from the whole log.
        // The same check is repeated below with a struck row in the log.
        const std::vector<std::string> live = Cells(f.Laps());
        f.Ui().refreshButton.Click();
        EXPECT_EQ(Cells(f.Laps()), live);

        const JournalContents j = OnlyJournal(RidesFolder());
        // Typed numbers are journal cells too, so the entries are filtered by their pass flag.
        // What remains is the sensor's pass followed by the two stamped by hand.
        std::vector<bool> manual;
        for (const auto& c : j.cells)
            if (c.pass) manual.push_back(c.manual);
        EXPECT_EQ(manual, (std::vector<bool>{false, true, true}));
        EXPECT_EQ(j.passes, 3);

        // With the first pass of 7 struck, a live pass of 7 is its second lap, as Refresh has it.
        f.StrikePasses({1}, true);
        ride.Type(0, 4, "7");
        ride.RunFor(300ms);
        f.Ui().manualPassButton.Click();
        const std::vector<std::string> placed = Cells(f.Laps());
        f.Ui().refreshButton.Click();
        EXPECT_EQ(Cells(f.Laps()), placed);
        // Column 0 holds the number and the laps follow from column 1. With row 1 struck, the
        // hand-stamped time moves from column 2 to column 1 of number 7's row.
        EXPECT_EQ(f.Ui().lapTable.Cell(1, 1), handTime);
    }
    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    MainForm& f = *fx.form;
    // Four passes were stamped, so the next free row is 5. The struck one still takes up its row.
    EXPECT_EQ(f.CurrentRide().NextRow(), 5);
    EXPECT_EQ(f.Ui().passLog.Cell(1, 2), handTime);
    EXPECT_EQ(f.Ui().passLog.RowNote(1), "");
    EXPECT_EQ(f.Ui().passLog.RowNote(2), Ride::kManualNote);
    EXPECT_EQ(f.Ui().passLog.RowNote(3), Ride::kManualNote);
    EXPECT_TRUE(f.Ui().passLog.RowStruck(1));
    EXPECT_EQ(f.Ui().lapTable.Cell(1, 1), handTime);
}

// A stopped ride of 20 passes, numbered by the operator (three riders and one unnumbered row).
void PlayTwenty(test::FormFixture& fx) {
    test::RideDriver ride(fx);
    ride.Start();
    // The numbers cycle through 5, 6, 4 for k = 1, 2, 3. Row 11, which would have been a 6, stays
    // blank. The extra wait varies from 400 to 610 ms, so the laps are not all of one length.
    for (int k = 1; k <= 20; ++k) {
        if (k != 11) ride.Type(0, k, std::to_string(k % 3 + 4));
        ride.RunFor(std::chrono::milliseconds(400 + 70 * (k % 4)));
        ride.Pass();
    }
    ride.Stop();
}

TEST_F(PassCorrection, APassPutInLaterGoesInTimeOrderAndTheLapTableIsRefreshs) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    PlayTwenty(fx);
    std::vector<std::pair<std::string, std::string>> before;
    // Row r of the log is kept at before[r - 1], so before[8] is the 9th pass and before[9] the
    // 10th.
    for (int r = 1; r <= 20; ++r) before.emplace_back(f.Ui().passLog.Cell(0, r), f.Ui().passLog.Cell(1, r));
    // Between the 9th and 10th passes.
    const Hundredths t9 = *ParsePassTime(before[8].second);
    const std::string time = FormatPassTime(t9 + 1);
    // A precondition of the test: if the two passes were a hundredth apart, the new time would tie
    // with the 10th and its place would prove nothing.
    ASSERT_LT(t9 + 1, *ParsePassTime(before[9].second));

    ASSERT_TRUE(f.AddPass(time, "4"));
    EXPECT_EQ(f.CurrentRide().NextRow(), 22);
    EXPECT_EQ(f.Ui().passLog.Cell(0, 10), "4");
    EXPECT_EQ(f.Ui().passLog.Cell(1, 10), time);
    for (int r = 1; r <= 21; ++r) {
        // Rows up to 9 keep their place and later ones move down by one. Row 11, for example, must
        // now show before[9], which was row 10. Row 10 is the new pass and is checked above.
        const auto& was = before[static_cast<std::size_t>(r <= 9 ? r - 1 : r - 2)];
        if (r == 10) continue;
        EXPECT_EQ(f.Ui().passLog.Cell(0, r), was.first) << r;
        EXPECT_EQ(f.Ui().passLog.Cell(1, r), was.second) << r;
    }
    const std::vector<std::string> shown = Cells(f.Laps());
    f.Ui().refreshButton.Click();
    EXPECT_EQ(Cells(f.Laps()), shown);
    // The journal has it in its place: a restore gives the same log.
    const JournalContents j = OnlyJournal(RidesFolder());
    EXPECT_EQ(j.passes, 21);
    // Reading the journal back must reach the same next row as the form: 20 passes, one put in,
    // and the free row after them.
    EXPECT_EQ(j.passRow, 22);

    // An invalid time: a message in Russian, and the log and tables as they were.
    const std::vector<std::string> log = Cells(f.Ui().passLog);
    // Earlier boxes are dropped so that the count below belongs to the refused time alone.
    fx.dialogs.boxes.clear();
    EXPECT_FALSE(f.AddPass("12:61", "4"));
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].kind, "error");
    EXPECT_NE(fx.dialogs.boxes[0].text.find("Отсечка не добавлена"), std::string::npos);
    EXPECT_EQ(Cells(f.Ui().passLog), log);
    EXPECT_EQ(Cells(f.Laps()), shown);
    // The refusal must come before anything is journaled, or a restore would bring back a pass the
    // form never accepted.
    EXPECT_EQ(OnlyJournal(RidesFolder()).cells.size(), j.cells.size());
}

// The struck values are pass log rows, counted from 1 as in the grid, not indices into a list.
struct StrikeCase {
    const char* name;
    std::vector<std::int32_t> struck;
};

// PassCorrection already derives from ::testing::Test, so the parameter comes through
// WithParamInterface. TestWithParam would bring in a second Test base.
class StrikeRows : public PassCorrection, public ::testing::WithParamInterface<StrikeCase> {};

// The results of a form whose log held the same rows, refreshed, and then the same rows without the
// struck ones, typed in by hand and refreshed again.
Results WithoutRows(const MainForm& played, const std::set<std::int32_t>& left) {
    test::FormFixture fx;
    // The played form's journal is in the same data home. Keeping this form's journal off leaves
    // that folder alone.
    fx.form->Journal().SetEnabled(false);
    MainForm& f = *fx.form;
    for (int r = 1; r < played.CurrentRide().NextRow(); ++r) {
        test::RideCells(f.CurrentRide()).SetCell(0, r, played.Ui().passLog.Cell(0, r));
        test::RideCells(f.CurrentRide()).SetCell(1, r, played.Ui().passLog.Cell(1, r));
    }
    test::RideCells(f.CurrentRide()).SetRowCount(played.CurrentRide().NextRow() + 4);
    f.Ui().refreshButton.Click();
    f.CurrentRide().Reset();
    int to = 1;
    for (int r = 1; r < played.CurrentRide().NextRow(); ++r) {
        // The set named left holds the rows to leave out. The others close up: with row 7 struck,
        // row 8 is written to 7 and row 20 to 19. With all struck, nothing is written and the row
        // count becomes 5.
        if (left.count(r)) continue;
        test::RideCells(f.CurrentRide()).SetCell(0, to, played.Ui().passLog.Cell(0, r));
        test::RideCells(f.CurrentRide()).SetCell(1, to, played.Ui().passLog.Cell(1, r));
        ++to;
    }
    test::RideCells(f.CurrentRide()).SetRowCount(to + 4);
    f.Ui().refreshButton.Click();
    return Results::Of(f.Laps());
}

// Striking is compared with a log that never had the rows, then with a plain Refresh, and is
// finally undone. The last step shows that a strike only marks rows and loses nothing needed to
// count them again.
TEST_P(StrikeRows, CountNowhereAndComeBackExactly) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    PlayTwenty(fx);
    const Results earlier = Results::Of(f.Laps());
    const std::vector<std::string> log = Cells(f.Ui().passLog);
    const std::set<std::int32_t> struck(GetParam().struck.begin(), GetParam().struck.end());

    f.StrikePasses(GetParam().struck, true);
    for (int r = 1; r <= 20; ++r) EXPECT_EQ(f.Ui().passLog.RowStruck(r), struck.count(r) == 1) << r;
    // The rows stay where they are, text and all.
    EXPECT_EQ(Cells(f.Ui().passLog), log);
    const Results now = Results::Of(f.Laps());
    EXPECT_EQ(now, WithoutRows(f, struck));
    f.Ui().refreshButton.Click();
    EXPECT_EQ(Results::Of(f.Laps()), now);

    f.StrikePasses(GetParam().struck, false);
    EXPECT_EQ(Results::Of(f.Laps()), earlier);
    EXPECT_EQ(Cells(f.Ui().passLog), log);
}

// Rows 2, 5, 8, 14, 17 and 20 carry number 6, and row 11 is the blank one that falls in the same
// step of three. SeveralAtOnce takes rows from two riders, numbers 4 and 5.
INSTANTIATE_TEST_SUITE_P(PassLog, StrikeRows,
                         ::testing::Values(StrikeCase{"OneInTheMiddle", {7}}, StrikeCase{"TheFirst", {1}},
                                           StrikeCase{"TheLast", {20}}, StrikeCase{"Unnumbered", {11}},
                                           StrikeCase{"EveryPassOfOneRider", {2, 5, 8, 11, 14, 17, 20}},
                                           StrikeCase{"SeveralAtOnce", {3, 4, 9, 15, 16}},
                                           StrikeCase{"All", {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PassCorrection, AKilledRideComesBackWithItsStrikesReturnsAndPassesPutIn) {
    std::vector<std::string> log;
    std::vector<std::string> lap;
    std::set<int> struck;
    {
        // The same ride, played in a child that is killed, and here for what it showed.
        const auto play = [](test::FormFixture& fx) {
            MainForm& f = *fx.form;
            PlayTwenty(fx);
            f.StrikePasses({3, 6, 12}, true);
            f.StrikePasses({6}, false);
            f.AddPass("00:00:00:01", "5");
            f.StrikePasses({2}, true);
        };
        // The child inherits the temporary data home, so it writes where the parent will look.
        // SIGKILL runs no destructors, which means that only what had already reached the file can
        // come back.
        const pid_t pid = ::fork();
        if (pid == 0) {
            test::FormFixture fx;
            play(fx);
            ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        test::FormFixture fx;
        // The parent's own run keeps no journal, so the killed child's is the only one the restore
        // can find.
        fx.form->Journal().SetEnabled(false);
        play(fx);
        log = Cells(fx.form->Ui().passLog);
        lap = Cells(fx.form->Laps());
        for (int r = 1; r < fx.form->Ui().passLog.RowCount(); ++r)
            if (fx.form->Ui().passLog.RowStruck(r)) struck.insert(r);
    }
    // Rows 3, 6 and 12 are struck and 6 is returned, leaving 3 and 12. The pass put in at the
    // first hundredth becomes row 1 and pushes them to 4 and 13, and then row 2 is struck. Marks
    // must move with their rows for this to hold.
    EXPECT_EQ(struck, (std::set<int>{2, 4, 13}));
    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    MainForm& f = *fx.form;
    EXPECT_EQ(Cells(f.Ui().passLog), log);
    EXPECT_EQ(Cells(f.Laps()), lap);
    std::set<int> restored;
    for (int r = 1; r < f.Ui().passLog.RowCount(); ++r)
        if (f.Ui().passLog.RowStruck(r)) restored.insert(r);
    EXPECT_EQ(restored, struck);
    EXPECT_EQ(f.CurrentRide().NextRow(), 22);
}

}  // namespace
}  // namespace korvane
