/*
 * Drives rides through a main form and checks that the journal they leave on disk is enough to
 * bring them back. Most tests follow one path: a form over a temporary data home runs a ride, is
 * destroyed without a clean end, and a second form over the same folder offers the restore and is
 * compared with what the first one showed. The block holding the first form therefore has to end
 * before the second opens, except where two open windows are the point. The other tests look at
 * the journal's lines and file names, the recording, the place of the rides folder and the sample
 * positions counted by HitCounters.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/RideDriver.h"
#include "app/RideRestore.h"
#include "audio/HitCounters.h"
#include "race/RideSamples.h"
#include "store/JournalFormat.h"
#include "store/RideRecorder.h"
#include "store/RidesFolder.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"

#include "support/CaseNames.h"
namespace korvane {
namespace {

namespace fs = std::filesystem;

// The error_code overload makes a missing folder give an empty list instead of an exception.
// Directory order is unspecified, so the result is sorted; the names begin with date and time,
// which puts the oldest ride first and lets tests use front() and back() for oldest and newest.
std::vector<fs::path> Journals(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".journal") found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Everything of a form that a restore must bring back.
struct RideSnapshot {
    // The two columns of the pass log, flattened row by row: the cell at (col, row) is at index
    // row * 2 + col.
    std::vector<std::string> cells;
    int rowCount = 0;
    RaceClock clock;
    std::int32_t passRow = 0;
    std::int64_t rideSample = 0;
    std::string labels;
    int progress = 0;

    // Copies the values out of the form, so the snapshot can still be compared after that form has
    // been destroyed.
    static RideSnapshot Of(const MainForm& f) {
        RideSnapshot s;
        s.rowCount = f.Ui().passLog.RowCount();
        // Reads two rows past the row count as well, so that text left beyond the last row shows
        // up as a difference.
        for (int row = 0; row < s.rowCount + 2; ++row)
            for (int col = 0; col < 2; ++col) s.cells.push_back(f.Ui().passLog.Cell(col, row));
        s.clock = f.Clock();
        s.passRow = f.CurrentRide().NextRow();
        s.rideSample = f.Heard().RideSample();
        s.labels = f.Ui().elapsedLabel.Caption() + "|" + f.Ui().elapsedHundredthsLabel.Caption() + "|" +
                   f.Ui().remainingLabel.Caption() + "|" + f.Ui().remainingHundredthsLabel.Caption();
        s.progress = f.Ui().rideProgress.Position();
        return s;
    }
};

// Compares part by part rather than as one value, so that a failure names what was not brought
// back. The snapshot of the restored form is taken here, after the caller's loop has already run.
void ExpectSameRide(const RideSnapshot& want, const MainForm& f) {
    const RideSnapshot got = RideSnapshot::Of(f);
    EXPECT_EQ(got.rowCount, want.rowCount);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(got.labels, want.labels);
    EXPECT_EQ(got.progress, want.progress);
    EXPECT_EQ(got.passRow, want.passRow);
    EXPECT_EQ(got.clock.RideMinutes(), want.clock.RideMinutes());
    EXPECT_EQ(got.clock.State(), want.clock.State());
    EXPECT_EQ(got.rideSample, want.rideSample);
}

// The state expected of the controls after a restore: the ride is stopped and waits for the
// operator. The joined conditions fail if a single button is disabled or a single tick still runs.
// The autostart watch is the one timer that must be on.
void ExpectStopped(const MainForm& f) {
    EXPECT_TRUE(f.Run().Paused());
    EXPECT_TRUE(f.Ui().startButton.Enabled() && f.Ui().resetButton.Enabled() &&
                f.Ui().saveTextButton.Enabled() && f.Ui().saveWorkbookButton.Enabled());
    EXPECT_TRUE(f.Ui().rideLengthEdit.Enabled() && f.Ui().autostartBox.Enabled());
    EXPECT_FALSE(f.Ui().stopButton.Enabled());
    EXPECT_FALSE(f.Ui().secondTick.Enabled() || f.Ui().detectorTick.Enabled() ||
                 f.Ui().displayTick.Enabled() || f.Ui().countingTick.Enabled());
    EXPECT_TRUE(f.Ui().autostartWatch.Enabled());
}

// Adds the comparison as 0 or 1. Boxes of the kinds \"message\" and \"error\" are left out, so
// tests that care about those look at the boxes themselves.
int Questions(const test::FakeDialogs& d) {
    int n = 0;
    for (const auto& box : d.boxes) n += box.kind == "question";
    return n;
}

// A new window over the rides folder that has asked its restore question by itself, once its loop ran,
// and had it answered as AnswerRestoreStopped does.
struct RestoredWindow : test::FormFixture {
    // The answers have to be in place before the loop runs, because the question is put and
    // answered inside ProcessMessages.
    RestoredWindow() {
        test::AnswerRestoreStopped(dialogs);
        loop.ProcessMessages();
        // Both halves are needed: a question answered with no leaves the journal closed, and an
        // open journal without a question would not be a restored ride.
        restored = Questions(dialogs) == 1 && form->Journal().IsOpen();
    }
    // A ride was offered and brought back, and goes on in its journal.
    bool restored = false;
};

// One ride to run and drop. The last two members have defaults, so most cases stop at endStopped
// and get a 60 minute ride without an unusual number.
struct RideCase {
    const char* name;
    int passes;
    int typedAheadEvery;  // a number typed before the pass, every n-th pass (0: never)
    int typedAfterEvery;  // a number typed after the pass
    int correctedEvery;   // the operator rewrites the time
    int stopResumeAt;     // Stop and resume after this pass (0: never)
    bool endStopped;      // the ride is stopped when the program dies
    std::string ride = "60";
    std::string numberText = "";  // a number with unusual characters, typed into row 1
};

class RideRestore : public ::testing::TestWithParam<RideCase> {
  protected:
    // Runs the ride on a form that is then thrown away without a clean end, as a crash does.
    RideSnapshot RunAndDrop(const RideCase& c) {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        f.Ui().rideLengthEdit.SetText(c.ride);
        f.Ui().sensitivitySlider.SetPosition(5);
        // Typed before the Start, so the text has to reach a journal that does not exist yet.
        if (!c.numberText.empty()) ride.Type(0, 1, c.numberText);
        ride.Start();
        for (int k = 1; k <= c.passes; ++k) {
            // Row k is the row the k-th pass is about to fill, so the number is waiting there when
            // the time arrives. With typedAheadEvery at 3, passes 3, 6, 9 and 12 find 103, 106,
            // 109 and 112.
            if (c.typedAheadEvery && k % c.typedAheadEvery == 0) ride.Type(0, k, std::to_string(100 + k));
            // Passes at uneven moments: every counter and display differs from one pass to the next.
            ride.RunFor(std::chrono::milliseconds(37 * (k % 11)));
            ride.Pass();
            // May overwrite a number typed ahead, and the later text must win in the restore. In
            // the case with 3 and 2, row 6 first gets 106 and after the pass 6 % 9 + 1 = 7.
            if (c.typedAfterEvery && k % c.typedAfterEvery == 0) ride.Type(0, k, std::to_string(k % 9 + 1));
            // The remainder keeps the corrected time at eight characters: pass 4 becomes 00:00:04
            // and pass 14 does too.
            if (c.correctedEvery && k % c.correctedEvery == 0)
                ride.Type(1, k, "00:00:0" + std::to_string(k % 10));
            if (k == c.stopResumeAt) {
                ride.RunFor(std::chrono::milliseconds(1300));
                ride.Stop();
                // Lets the loop finish what the Stop left to it before the ride goes on.
                fx.loop.ProcessMessages();
                ride.Start();
            }
        }
        if (c.endStopped) {
            ride.RunFor(std::chrono::milliseconds(2700));
            ride.Stop();
            fx.loop.ProcessMessages();
        }
        // Taken while fx still lives; the form is destroyed on return with its journal neither
        // ended nor closed, which is what makes the next window offer the ride.
        return RideSnapshot::Of(f);
    }

    test::TempDataHome home_;
};

// home_ belongs to the fixture and outlives both forms, so the dropped ride and the new window see
// the same rides folder.
TEST_P(RideRestore, BringsBackEveryPassWithItsNumberAndTime) {
    const RideCase& c = GetParam();
    const RideSnapshot want = RunAndDrop(c);

    RestoredWindow fx;
    MainForm& f = *fx.form;
    // Fatal, because the checks below read boxes[0] and would index an empty list if nothing had
    // been asked.
    ASSERT_TRUE(fx.restored);
    ASSERT_EQ(Questions(fx.dialogs), 1);
    EXPECT_EQ(fx.dialogs.boxes[0].title, "Korvane v0.7");
    // The question states the number of passes in brackets, for example 300 for LongRide. The
    // brackets are part of the search, so 1 does not match 12.
    EXPECT_NE(fx.dialogs.boxes[0].text.find("(отсечек: " + std::to_string(c.passes) + ")"), std::string::npos)
        << fx.dialogs.boxes[0].text;
    ExpectSameRide(want, f);
    ExpectStopped(f);
    EXPECT_EQ(f.Ui().rideLengthEdit.Text(), c.ride);
    EXPECT_EQ(f.Ui().sensitivitySlider.Position(), 5);
    EXPECT_TRUE(f.Journal().IsOpen());
}

// The numbers follow the order of RideCase: passes, typed ahead, typed after, corrected, stop
// after. LongRide mixes them all and is dropped while stopped. The last case carries a tab, a line
// break and a backslash in a number: journal fields are parted by tabs and lines by newlines, so
// such text must come back whole without splitting its line.
INSTANTIATE_TEST_SUITE_P(RideJournal, RideRestore,
                         ::testing::Values(RideCase{"OnePass", 1, 0, 0, 0, 0, false},
                                           RideCase{"NumbersTypedBeforeAndAfter", 12, 3, 2, 0, 0, false},
                                           RideCase{"TimesCorrectedByTheOperator", 9, 0, 1, 4, 0, false},
                                           RideCase{"StoppedAndResumed", 10, 1, 0, 0, 4, false},
                                           RideCase{"DiedWhileStopped", 6, 2, 0, 0, 0, true},
                                           RideCase{"LongRide", 300, 1, 5, 7, 150, true, "90"},
                                           RideCase{"NumberWithTabsNewlinesAndBackslash", 3, 0, 0, 0, 0,
                                                    false, "60", "Петров\t№\\7\r\n(запас)"}),
                         [](const auto& info) { return std::string(info.param.name); });

class RideJournalTest : public ::testing::Test {
  protected:
    test::TempDataHome home_;
};

// Answering no leaves the form as if nothing had been found, and marks the old journal closed so
// that a later window has nothing to ask about.
TEST_F(RideJournalTest, NoRestoresNothingAndClosesTheJournal) {
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        for (int k = 1; k <= 4; ++k) {
            ride.Pass();
        }
    }
    test::FormFixture fx;
    MainForm& f = *fx.form;
    // OfferRestore is called directly here and the loop is not run, so the single question counted
    // below comes from this call.
    fx.dialogs.answerYes = false;
    EXPECT_FALSE(OfferRestore(f));
    EXPECT_EQ(Questions(fx.dialogs), 1);
    // The five rows of a grid without a ride; a restore of the four passes would also have filled
    // column 1, which the loop below checks.
    EXPECT_EQ(f.Ui().passLog.RowCount(), 5);
    for (int row = 1; row < 10; ++row) EXPECT_EQ(f.Ui().passLog.Cell(1, row), "") << row;
    EXPECT_FALSE(f.Run().Paused());
    EXPECT_FALSE(f.Journal().IsOpen());
    const auto journals = Journals(home_.Rides());
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_TRUE(ReadJournal(journals[0]).closed);

    test::FormFixture later;
    test::AnswerRestoreStopped(later.dialogs);
    EXPECT_FALSE(OfferRestore(*later.form));
    EXPECT_EQ(Questions(later.dialogs), 0);
}

// One way for a ride to end, and whether the next window should then ask about it.
struct EndCase {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything and get the
    // driver and the form as arguments.
    void (*end)(test::RideDriver&, MainForm&);
    bool offered;
};

// Has the same name as the RideEnd of namespace korvane and hides it inside this unnamed
// namespace, which is why the code below writes korvane::RideEnd when it means the program's own.
class RideEnd : public ::testing::TestWithParam<EndCase> {
  protected:
    test::TempDataHome home_;
};

// The end under test runs while the form is alive; the loop then runs once more and the form is
// destroyed. What the next window does can therefore come from nothing but the journal left in the
// folder.
TEST_P(RideEnd, DecidesWhetherTheRideIsOfferedAtTheNextStart) {
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
        GetParam().end(ride, *fx.form);
        fx.loop.ProcessMessages();
    }
    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    EXPECT_EQ(OfferRestore(*fx.form), GetParam().offered);
    EXPECT_EQ(Questions(fx.dialogs), GetParam().offered ? 1 : 0);
}

// Reset, a changed ride length and a window closed while stopped are clean ends and are not
// offered again. The same WindowClosing call on a running ride still leaves it to be offered, and
// so does a form that disappears without any call.
INSTANTIATE_TEST_SUITE_P(
    RideJournal, RideEnd,
    ::testing::Values(EndCase{"ResetAfterStop",
                              [](test::RideDriver& ride, MainForm& f) {
                                  ride.Stop();
                                  f.Journal().RideEnded(korvane::RideEnd::Reset);
                              },
                              false},
                      EndCase{"RideLengthChangedAfterStop",
                              [](test::RideDriver& ride, MainForm& f) {
                                  ride.Stop();
                                  f.Journal().RideEnded(korvane::RideEnd::RideLength);
                              },
                              false},
                      EndCase{"WindowClosedWhileStopped",
                              [](test::RideDriver& ride, MainForm& f) {
                                  ride.Stop();
                                  f.Journal().WindowClosing();
                              },
                              false},
                      EndCase{"WindowClosedWhileRunning",
                              [](test::RideDriver&, MainForm& f) { f.Journal().WindowClosing(); }, true},
                      EndCase{"KilledWhileStopped", [](test::RideDriver& ride, MainForm&) { ride.Stop(); },
                              true},
                      EndCase{"KilledWhileRunning", [](test::RideDriver&, MainForm&) {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Three windows in a row work on one ride: the first makes three passes, the second restores them
// and adds a fourth, and the third must show what the second showed.
TEST_F(RideJournalTest, ARestoredRideGoesOnInItsJournal) {
    RideSnapshot before;
    std::string fourth;
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        for (int k = 1; k <= 3; ++k) {
            fx.form->Journal().Recorded(std::vector<std::int16_t>(600, static_cast<std::int16_t>(k)));
            ride.Pass();
        }
    }
    {
        RestoredWindow fx;
        MainForm& f = *fx.form;
        ASSERT_TRUE(fx.restored);
        test::RideDriver ride(fx);
        ride.Start();
        f.Journal().Recorded(std::vector<std::int16_t>(600, 9));
        // Three restored passes fill rows 1 to 3, row 0 being the header, so the ride goes on at
        // row 4.
        EXPECT_EQ(f.CurrentRide().NextRow(), 4);
        ride.RunFor(std::chrono::milliseconds(1500));
        fourth = ride.Pass();
        ride.Type(0, 4, "55");
        before = RideSnapshot::Of(f);
    }
    const auto journals = Journals(home_.Rides());
    // A single journal shows that the second window wrote on in the restored file and did not
    // begin a new one.
    ASSERT_EQ(journals.size(), 1u);
    // The recordings share the journal's stem and are told apart by number: 1 from the first
    // window's run and 2 from the run after the restore, so the first recording is not
    // overwritten.
    EXPECT_TRUE(fs::exists(RecordingPath(home_.Rides(), journals[0].stem().string(), 1)));
    EXPECT_TRUE(fs::exists(RecordingPath(home_.Rides(), journals[0].stem().string(), 2)));

    RestoredWindow fx;
    ASSERT_TRUE(fx.restored);
    ExpectSameRide(before, *fx.form);
    EXPECT_EQ(fx.form->Ui().passLog.Cell(0, 4), "55");
    EXPECT_EQ(fx.form->Ui().passLog.Cell(1, 4), fourth);
    EXPECT_FALSE(fourth.empty());
}

// The journal is damaged between two windows the way a power cut would do it. The window that
// restores the ride must remove the torn piece before it writes on, or its next line would be
// joined to it.
TEST_F(RideJournalTest, ALineCutByACrashIsDroppedBeforeTheRideGoesOn) {
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
        ride.Type(0, 1, "7");
    }
    const fs::path journal = Journals(home_.Rides()).at(0);
    {
        // The power failed in the middle of the next line: an edit of "7" into "71".
        std::ofstream out(journal, std::ios::app | std::ios::binary);
        // No newline at the end, which marks the line as incomplete. Taken as a whole line it
        // would look like a valid edit, so its text alone does not give it away.
        out << "edit\t0\t1\t7";
    }
    {
        RestoredWindow fx;
        ASSERT_TRUE(fx.restored);
        EXPECT_EQ(fx.form->Ui().passLog.Cell(0, 1), "7");
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
    }
    const JournalContents j = ReadJournal(journal);
    // Nothing skipped means that the torn piece is gone from the file and not merely passed over.
    // One pass comes from each window, and the complete lines reach exactly to the end of the
    // file.
    EXPECT_EQ(j.skippedLines, 0);
    EXPECT_EQ(j.passes, 2);
    EXPECT_EQ(j.completeBytes, fs::file_size(journal));
}

TEST_F(RideJournalTest, TheStopIsRecordedAfterTheTickThatPressedIt) {
    {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        // One minute, so the 61 seconds below run past the end and the ride stops by itself,
        // without the driver pressing Stop.
        f.Ui().rideLengthEdit.SetText("1");
        ride.Start();
        ride.Pass();
        // The end-of-ride tick presses Stop, then shows the final second and steps the progress bar.
        ride.RunFor(std::chrono::seconds(61));
        ASSERT_TRUE(f.Run().Paused());
        ASSERT_EQ(f.Ui().elapsedLabel.Caption(), "00:01:00");
    }
    RestoredWindow fx;
    // The journal must hold the state after the whole final tick. Had the stop been written at the
    // moment Stop was pressed, the last second and the last step of the bar would be missing here.
    ASSERT_TRUE(fx.restored);
    EXPECT_EQ(fx.form->Ui().elapsedLabel.Caption(), "00:01:00");
    EXPECT_EQ(fx.form->Ui().remainingLabel.Caption(), "00:00:00");
    EXPECT_EQ(fx.form->Ui().rideProgress.Position(), 60);
    // The clock's own value is compared too, since the labels alone would not show whether its
    // inner state came back.
    EXPECT_EQ(fx.form->Clock().State().leftMin, 60);
}

// Checks the order of the two effects of a pass from inside the write: a hook looks at grid and
// disk just before the lines go out, and the loop looks again after the pass has returned.
TEST_F(RideJournalTest, APassIsOnTheDiskBeforeItIsInTheGrid) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    ride.Start();
    // What the grid holds at the moment each pass line goes to the disk, and what the disk holds then.
    std::vector<std::string> cellsAtWrite;
    std::vector<int> passesOnDiskAtWrite;
    f.Journal().SetBeforeWrite([&](std::string_view lines) {
        // Ignores writes without a pass, such as the start. A pass line may open the batch or
        // follow another line in it, so both places are searched; matching the tab as well keeps
        // longer words out.
        if (!lines.starts_with("pass\t") && lines.find("\npass\t") == std::string_view::npos) return;
        // At this moment NextRow still names the row that the pass is about to fill, so its time
        // cell must be empty.
        cellsAtWrite.push_back(f.Ui().passLog.Cell(1, f.CurrentRide().NextRow()));
        passesOnDiskAtWrite.push_back(ReadJournal(f.Journal().Path()).passes);
    });
    for (int k = 1; k <= 3; ++k) {
        ride.RunFor(std::chrono::milliseconds(400));
        const std::string time = ride.Pass();
        // Once it shows, it is on the disk.
        const JournalContents j = ReadJournal(f.Journal().Path());
        // Fatal, so that back() below is not called on an empty list.
        ASSERT_EQ(j.passes, k);
        EXPECT_EQ(j.cells.back().text, time);
    }
    EXPECT_EQ(cellsAtWrite, (std::vector<std::string>{"", "", ""}));
    // Before the k-th write the file holds k - 1 passes, which gives 0, 1 and 2: a line is not
    // written early, and not written twice.
    EXPECT_EQ(passesOnDiskAtWrite, (std::vector<int>{0, 1, 2}));
}

// Flattens a whole grid row by row, header included, taking both sizes from the grid, so tables of
// different shape compare as unequal instead of being read out of range.
template <class Grid>
std::vector<std::string> Cells(const Grid& grid) {
    std::vector<std::string> cells;
    for (int row = 0; row < grid.RowCount(); ++row)
        for (int col = 0; col < grid.ColCount(); ++col) cells.push_back(grid.Cell(col, row));
    return cells;
}

// The lap table is not compared with fixed text but with the one the first window had built from
// the same passes, and then with what the Refresh button makes.
TEST_F(RideJournalTest, AWindowOpenedOverAnUnfinishedRideOffersItAndRebuildsTheLapTable) {
    std::vector<std::string> lapTable;
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        for (int k = 1; k <= 9; ++k) {
            // k % 3 + 7 gives 8, 9, 7 and again 8, 9, 7, so three numbers get three passes apiece
            // and there are laps to show.
            ride.Type(0, k, std::to_string(k % 3 + 7));
            ride.RunFor(std::chrono::milliseconds(300 + 90 * (k % 4)));
            ride.Pass();
        }
        lapTable = Cells(fx.form->Laps());
        // Guards the test itself: if the table still equalled that of a blank form, the
        // comparisons below would hold even with nothing rebuilt.
        ASSERT_NE(lapTable, Cells(test::FormFixture().form->Laps()));
    }
    // Nothing calls the offer: the window asks by itself once the loop runs.
    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    MainForm& f = *fx.form;
    // Building the window must not ask yet; the question comes once the loop runs.
    EXPECT_EQ(Questions(fx.dialogs), 0);
    fx.loop.ProcessMessages();
    ASSERT_EQ(Questions(fx.dialogs), 1);
    EXPECT_EQ(f.CurrentRide().NextRow(), 10);
    EXPECT_EQ(Cells(f.Laps()), lapTable);
    // The lap table is what Refresh makes of the restored pass log.
    f.Ui().refreshButton.Click();
    EXPECT_EQ(Cells(f.Laps()), lapTable);
}

// Two windows are open over one folder. The second must tell the operator that it keeps no
// journal, time a ride all the same, and leave the first one's file unchanged byte for byte,
// whether the first ride runs or stands stopped.
TEST_F(RideJournalTest, ASecondWindowLeavesTheOpenRideOfTheFirstAloneAndKeepsNoJournal) {
    test::FormFixture first;
    test::RideDriver ride(first);
    ride.Start();
    ride.Pass();
    const fs::path journal = first.form->Journal().Path();
    for (const bool firstRunning : {true, false}) {
        SCOPED_TRACE(firstRunning ? "the first window's ride runs" : "the first window's ride is stopped");
        if (!firstRunning) {
            ride.Stop();
            first.loop.ProcessMessages();
        }
        // Read after the Stop and the loop, so the first window's own stop line is already part of
        // the bytes to compare.
        const std::string before = [&] {
            std::ifstream in(journal, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        test::FormFixture second;
        // These answers would accept a restore, so a ride wrongly offered would be taken over and
        // show in the checks below.
        second.dialogs.answerYes = true;
        second.dialogs.answerChoice = 0;
        second.loop.ProcessMessages();
        ASSERT_EQ(second.dialogs.boxes.size(), 1u);
        EXPECT_EQ(second.dialogs.boxes[0].kind, "message");
        EXPECT_EQ(second.dialogs.boxes[0].text,
                  "Заезд уже открыт в другом окне Korvane (журнал «" + journal.string() +
                      "»). Это окно работает без журнала: его заезды не записываются и после сбоя не "
                      "восстанавливаются, а журнал другого окна остаётся нетронутым.");
        // The second window times on its own, and writes nothing.
        test::RideDriver other(second);
        other.Start();
        EXPECT_FALSE(other.Pass().empty());
        other.Stop();
        // Both calls close a journal when the window has one. Here they must not reach the first
        // window's journal, even while that ride is stopped.
        second.form->Journal().RideEnded(korvane::RideEnd::Reset);
        second.form->Journal().WindowClosing();
        EXPECT_FALSE(second.form->Journal().IsOpen());
        // The list still holds just the first journal, so the second window has not begun one of
        // its own under another name.
        EXPECT_EQ(Journals(home_.Rides()), std::vector<fs::path>{journal});
        std::ifstream in(journal, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
    // The first window goes on in its journal.
    ride.Start();
    ride.Pass();
    // One pass from before the loop and one from after it; the two passes timed in the second
    // windows are not in this file.
    EXPECT_EQ(ReadJournal(journal).passes, 2);
    EXPECT_FALSE(ReadJournal(journal).closed);
    EXPECT_TRUE(first.dialogs.boxes.empty());
}

// The counterpart of the test above: the journal is held only as long as its window lives, so the
// next window may take the ride over.
TEST_F(RideJournalTest, TheRideOfAWindowThatDiedIsOfferedToTheNext) {
    {
        test::FormFixture first;
        test::RideDriver ride(first);
        ride.Start();
        ride.Pass();
        // Its lock goes with the window.
    }
    RestoredWindow next;
    EXPECT_TRUE(next.restored);
    EXPECT_EQ(next.form->CurrentRide().NextRow(), 2);
}

// Two well-formed lines with impossible values are added to a good journal. The restore must leave
// out just these, name them by line number in the question, and keep the state of the last good
// line.
TEST_F(RideJournalTest, ARestoreLeavesOutALineWithAValueTheProgramCannotProduceAndSaysWhichOne) {
    fs::path journal;
    std::string lastPass;
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        ride.RunFor(std::chrono::milliseconds(700));
        lastPass = ride.Pass();
        ride.Stop();
        fx.loop.ProcessMessages();
        journal = fx.form->Journal().Path();
    }
    // Counts the newlines, which is the number of complete lines. With n of them, the two lines
    // added below are lines n + 1 and n + 2, the numbers the question has to give.
    const int lines = [&] {
        std::ifstream in(journal);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
    }();
    {
        // A pass the program could never have stamped, and a clock it could never show.
        std::ofstream out(journal, std::ios::app | std::ios::binary);
        out << "pass\t2\t99:99:99:99\t1.0\t0\t0\t1\t0\t0\t59\t59\t99\t1\t00:00:01\t:00\t00:59:59\t:"
               "99\t22050\n"
            << "stop\t0\t0\t1\tnan\t0\t59\t59\t99\t1\t00:00:01\t:00\t00:59:59\t:99\t9223372036854775807\n";
    }
    RestoredWindow fx;
    ASSERT_TRUE(fx.restored);
    EXPECT_NE(
        fx.dialogs.boxes[0].text.find("значения вне возможного, пропущены: " + std::to_string(lines + 1) +
                                      ", " + std::to_string(lines + 2) + "."),
        std::string::npos)
        << fx.dialogs.boxes[0].text;
    // One valid pass, so row 2 comes next; had the added pass been accepted it would be 3.
    EXPECT_EQ(fx.form->CurrentRide().NextRow(), 2);
    EXPECT_EQ(fx.form->Ui().passLog.Cell(1, 1), lastPass);
    EXPECT_EQ(fx.form->Ui().passLog.Cell(1, 2), "");
    // The clock stands where the last valid line left it, at the Stop.
    EXPECT_EQ(fx.form->Ui().elapsedLabel.Caption(), "00:00:00");
    // The refused stop line holds the largest 64-bit value as its position, so a position taken
    // from it would lie far above this range.
    EXPECT_GE(fx.form->Heard().RideSample(), 0);
    EXPECT_LT(fx.form->Heard().RideSample(), 22050 * 2);
}

TEST_F(RideJournalTest, ARideOfTheLongestLengthTheFieldTakesComesBack) {
    {
        test::FormFixture fx;
        // 40000000 minutes are 2400000000 seconds, more than the 2147483647 that a 32-bit int can
        // hold, so a plain conversion to seconds for the progress bar would overflow.
        fx.form->Ui().rideLengthEdit.SetText("40000000");
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
    }
    RestoredWindow fx;
    ASSERT_TRUE(fx.restored);
    EXPECT_EQ(fx.form->Clock().RideMinutes(), 40'000'000);
    // The ride's seconds do not fit the bar: it is full at its largest value.
    EXPECT_EQ(fx.form->Ui().rideProgress.Max(), std::numeric_limits<int>::max());
    // The restored ride must also be usable, not just shown: it starts again and still gives a
    // time.
    test::RideDriver ride(fx);
    ride.Start();
    EXPECT_FALSE(ride.Pass().empty());
}

// The journal begins with the first Start, so numbers typed before it have to be taken from the
// grid at that point. Row 2 is left empty to check that a gap does not end the search.
TEST_F(RideJournalTest, NumbersTypedBeforeTheFirstStartAreKept) {
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Type(0, 1, "12");
        ride.Type(0, 3, "31");
        ride.Start();
    }
    RestoredWindow fx;
    ASSERT_TRUE(fx.restored);
    EXPECT_EQ(fx.form->Ui().passLog.Cell(0, 1), "12");
    EXPECT_EQ(fx.form->Ui().passLog.Cell(0, 3), "31");
    // Numbers alone are not passes: the first time still goes into row 1.
    EXPECT_EQ(fx.form->CurrentRide().NextRow(), 1);
}

// Of the four attempts only the first changes a cell. The second repeats the same text, the third
// aims at the header row and the fourth at a column beyond the two of the pass log, so a single
// edit is expected in the journal.
TEST_F(RideJournalTest, TheOperatorsEditsOnlyReachTheJournalWhenTheyChangeACell) {
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    ride.Start();
    ride.Type(0, 1, "5");
    ride.Type(0, 1, "5");
    ride.Type(0, 0, "header");
    ride.Type(2, 1, "beyond");
    EXPECT_EQ(f.Ui().passLog.Cell(0, 0), "Участник №");
    EXPECT_EQ(ReadJournal(f.Journal().Path()).cells.size(), 1u);
}

// Changes two settings in the middle of a ride, where no line is written for them at once, and
// reads the journal directly instead of restoring it.
TEST_F(RideJournalTest, SettingsChangedDuringTheRideAreKept) {
    {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
        f.Ui().deadTimeSlider.SetPosition(3);
        f.Ui().lengthFilterBox.SetChecked(true);
        // The Stop's line carries the settings changed since the last line.
        ride.Stop();
        fx.loop.ProcessMessages();
    }
    const JournalContents j = ReadJournal(Journals(home_.Rides()).at(0));
    // Fatal, because the next line dereferences the settings.
    ASSERT_TRUE(j.settings);
    // The last two values, 3 and true, are the ones set above; the others are what the form had
    // when the ride started.
    EXPECT_EQ(*j.settings, (JournalContents::Settings{60, 0, 8, 3, true}));
}

// Builds a moment from the local calendar. tm counts years from 1900 and months from 0, so
// December 2026 becomes 126 and 11. The -1 lets mktime work out whether summer time applies; a
// fixed 0 could shift the hour by one.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int h, int m, int s) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Three rides start at the same moment, so the second and third find the name taken. Inside each
// ride the clock then moves on by five minutes and Start is pressed again, which must neither
// rename the journal nor begin another.
TEST_F(RideJournalTest, IsNamedByTheFirstStartWithASuffixWhenTaken) {
    // The first Start has to make the folders as well as the file.
    ASSERT_FALSE(fs::exists(home_.Root() / "korvane"));
    const auto when = LocalTime(2026, 12, 22, 14, 3, 5);
    for (int ride = 0; ride < 3; ++ride) {
        // The buttons alone: no sound is captured.
        test::FormFixture fx;
        fx.form->Journal().SetWallClock([&] { return when; });
        fx.form->Ui().startButton.Click();
        fx.form->Journal().SetWallClock([&] { return when + std::chrono::minutes(5); });
        fx.form->Ui().stopButton.Click();
        fx.loop.ProcessMessages();
        fx.form->Ui().startButton.Click();
        fx.form->Journal().RideEnded(korvane::RideEnd::Reset);
    }
    std::vector<std::string> names;
    for (const auto& p : Journals(home_.Rides())) names.push_back(p.filename().string());
    // The first ride gets the bare time and the suffix begins at 2. A second Start that opened its
    // own journal would add names with 14-08-05.
    EXPECT_EQ(names, (std::vector<std::string>{"2026-12-22_14-03-05.journal", "2026-12-22_14-03-05_2.journal",
                                               "2026-12-22_14-03-05_3.journal"}));
    EXPECT_EQ(ReadJournal(home_.Rides() / names[0]).started, "2026-12-22 14:03:05");
    // No sound was captured: no recording is left behind.
    EXPECT_FALSE(fs::exists(home_.Rides() / "2026-12-22_14-03-05.flac"));
}

// A ride started at `when`, stopped and started again later (a later moment must not rename it), with
// `passes` passes, left without a clean end as a crash leaves it.
void DropRideStartedAt(std::chrono::system_clock::time_point when, int passes) {
    test::FormFixture fx;
    test::RideDriver ride(fx);
    fx.form->Journal().SetWallClock([when] { return when; });
    ride.Start();
    ride.Pass();
    // 25 hours and 61 seconds change the day, hour, minute and second together, so whichever part
    // were taken from the later Start would show. From 2026-12-31 23:59:59 the clock goes to
    // 2027-01-02 01:01:00.
    fx.form->Journal().SetWallClock(
        [when] { return when + std::chrono::hours(25) + std::chrono::seconds(61); });
    ride.Stop();
    fx.loop.ProcessMessages();
    ride.Start();
    // Begins at 1 because one pass was made before the Stop: 3 passes mean one before and two
    // after, and 1 adds none here.
    for (int k = 1; k < passes; ++k) ride.Pass();
}

// The question's text up to the date. The tests append the expected moment and the number of
// passes.
const std::string kQuestionStart = "Программа была закрыта во время заезда, начатого ";

// A local moment for the first Start, and the same moment as the question must write it.
struct StartedCase {
    const char* name;
    int year, month, day, hour, minute, second;
    std::string shown;
};

class RestoreQuestionDate : public ::testing::TestWithParam<StartedCase> {
  protected:
    test::TempDataHome home_;
};

// The question names the ride by its first Start, as dates are written here: day, month, year, then the
// time of day.
TEST_P(RestoreQuestionDate, NamesTheMomentTheRideStarted) {
    const StartedCase& c = GetParam();
    DropRideStartedAt(LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second), 2);
    RestoredWindow fx;
    ASSERT_TRUE(fx.restored);
    const std::string& text = fx.dialogs.boxes.at(0).text;
    // Cuts the question after the bracket and the full stop behind it, so its later sentences are
    // not fixed here. Without a bracket, npos + 2 wraps round to 1, a single character is left and
    // the comparison fails.
    EXPECT_EQ(text.substr(0, text.find(')') + 2), kQuestionStart + c.shown + " (отсечек: 2).") << text;
}

// 7 March would read as 3 July if day and month were swapped. The other cases check the turn of
// the year, leading zeros and a date that exists only in leap years.
INSTANTIATE_TEST_SUITE_P(
    RideJournal, RestoreQuestionDate,
    ::testing::Values(StartedCase{"DayAndMonthBothBelowThirteen", 2027, 3, 7, 9, 5, 2,
                                  "07.03.2027 в 09:05:02"},
                      StartedCase{"LastSecondOfTheYear", 2026, 12, 31, 23, 59, 59, "31.12.2026 в 23:59:59"},
                      StartedCase{"FirstDaysOfTheYear", 2027, 1, 2, 0, 0, 7, "02.01.2027 в 00:00:07"},
                      StartedCase{"LeapDay", 2028, 2, 29, 12, 30, 45, "29.02.2028 в 12:30:45"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two rides cut short, the later one started in the next year: the question names the later one.
TEST_F(RideJournalTest, TheQuestionNamesTheNewestRideCutShort) {
    // The two rides start one second apart across New Year. Compared by month and day alone, 12-31
    // would look later than 01-01, so the year has to count first.
    DropRideStartedAt(LocalTime(2026, 12, 31, 23, 59, 59), 1);
    // Out of the next window's sight while it runs, so that it does not close this ride.
    const fs::path older = Journals(home_.Rides()).at(0);
    // The name has no .journal extension, and it stays in the same folder, so the rename is a
    // plain move there and back.
    const fs::path aside = home_.Rides() / "aside";
    fs::rename(older, aside);
    DropRideStartedAt(LocalTime(2027, 1, 1, 0, 0, 0), 3);
    fs::rename(aside, older);
    ASSERT_EQ(Journals(home_.Rides()).size(), 2u);

    RestoredWindow fx;
    ASSERT_TRUE(fx.restored);
    const std::string& text = fx.dialogs.boxes.at(0).text;
    EXPECT_EQ(text.substr(0, text.find(')') + 2), kQuestionStart + "01.01.2027 в 00:00:00 (отсечек: 3).")
        << text;
    EXPECT_EQ(fx.form->CurrentRide().NextRow(), 4);
}

// The wall clock is fixed so that the name of the next recording is known beforehand and a
// symbolic link can be put there.
TEST_F(RideJournalTest, ALinkPlantedAtTheNextRidesRecordingIsNeverWrittenThrough) {
    const auto when = LocalTime(2026, 12, 22, 14, 3, 5);
    fs::create_directories(home_.Rides());
    const fs::path target = home_.Root() / "planted-target";
    // Dangling: nothing exists at its target, so a check for an existing file would not see it.
    fs::create_symlink(target, home_.Rides() / "2026-12-22_14-03-05.flac");
    test::FormFixture fx;
    fx.form->Journal().SetWallClock([&] { return when; });
    test::RideDriver ride(fx);
    ride.Start();
    ride.Pass();
    ride.Stop();
    fx.form->Journal().WindowClosing();
    // symlink_status does not follow links, so this asks whether the target itself has come into
    // being. Opening the link for writing would have created it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    // No journal of that name existed, yet the ride moves on to _2 because the recording's name
    // was taken. Journal and recording thus keep the same stem.
    EXPECT_EQ(fx.form->Journal().Path().filename(), "2026-12-22_14-03-05_2.journal");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home_.Rides() / "2026-12-22_14-03-05_2.flac")));
    EXPECT_TRUE(fs::is_symlink(home_.Rides() / "2026-12-22_14-03-05.flac"));
}

// Without a usable folder the pass is still timed and shown, and the operator is told once.
TEST_F(RideJournalTest, AFolderThatCannotBeMadeLeavesTheTimingAlone) {
    // The data folder is a file, so no rides folder can be made inside it.
    fs::create_directories(home_.Root() / "korvane");
    std::ofstream(home_.Rides()) << "x";
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    ride.Start();
    ride.RunFor(std::chrono::milliseconds(1000));
    const std::string time = ride.Pass();
    // Compares just the first eight characters, whole seconds after a run of 1000 milliseconds,
    // and leaves the hundredths open.
    EXPECT_EQ(time.substr(0, 8), "00:00:01");
    EXPECT_EQ(f.Ui().passLog.Cell(1, 1), time);
    fx.loop.ProcessMessages();
    // One box for the whole ride, although both the Start and the pass had something to write.
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].kind, "error");
    EXPECT_EQ(fx.dialogs.boxes[0].text,
              "Не удалось создать папку заездов «" + home_.Rides().string() +
                  "»: путь не ведёт в папку. Хронометраж продолжается без журнала.");
}

// Feeds known samples to the journal, ends it and decodes the recording, which must give back the
// same samples in the same order.
TEST_F(RideJournalTest, RecordsWhatTheCaptureDeliversDuringARun) {
    fs::path recording;
    std::vector<std::int16_t> sent;
    {
        // The buttons alone: the capture delivers nothing of its own.
        test::FormFixture fx;
        MainForm& f = *fx.form;
        f.Ui().startButton.Click();
        ASSERT_NE(f.Journal().Recorder(), nullptr);
        // Kept in a variable of the outer scope because the recorder is gone by the time the file
        // is read.
        recording = f.Journal().Recorder()->Path();
        for (int b = 0; b < 40; ++b) {
            std::vector<std::int16_t> buffer(1100);
            // The values run from -10000 to 9999. Each buffer begins elsewhere, at -10000 for b =
            // 0 and 7919 - 10000 = -2081 for b = 1, so a lost, repeated or swapped buffer would
            // show.
            for (std::size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = static_cast<std::int16_t>((b * 7919 + static_cast<int>(i) * 31) % 20000 - 10000);
            f.Journal().Recorded(buffer);
            sent.insert(sent.end(), buffer.begin(), buffer.end());
        }
        f.Ui().stopButton.Click();
        // Ends the recording before it is read below; the form is destroyed at the end of this
        // block as well.
        f.Journal().WindowClosing();
    }
    // Zeroed because libsndfile expects the format field to be 0 when a file is opened for
    // reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Ten samples more than were sent, so that extra samples in the file are read too and make the
    // comparison fail. The vector is then cut to the count actually read.
    std::vector<std::int16_t> got(sent.size() + 10);
    got.resize(
        static_cast<std::size_t>(sf_read_short(file, got.data(), static_cast<sf_count_t>(got.size()))));
    sf_close(file);
    EXPECT_EQ(got, sent);
}

// Fifty finished rides stand in the folder before a new one runs. The limit is applied at the
// clean end, and the oldest ride goes together with its recording.
TEST_F(RideJournalTest, ACleanEndDeletesTheOldestRideBeyondFifty) {
    fs::create_directories(home_.Rides());
    for (int k = 0; k < 50; ++k) {
        // The seconds are padded to two digits, so the order of the names is also the order of the
        // rides: 09 comes before 10.
        const std::string stem = "2020-01-01_00-00-" + std::string(k < 10 ? "0" : "") + std::to_string(k);
        // A header and a closing line make each of these a finished ride, so none is offered when
        // the form opens.
        std::ofstream(home_.Rides() / (stem + ".journal"))
            << JournalHeaderLine("2020-01-01 00:00:00") << JournalClosedLine("reset", "2020-01-01 01:00:00");
        std::ofstream(home_.Rides() / (stem + ".flac")) << "x";
    }
    test::FormFixture fx;
    test::RideDriver ride(fx);
    ride.Start();
    // Nothing is deleted while the ride runs: a Start must not wait on the disk.
    EXPECT_EQ(Journals(home_.Rides()).size(), 51u);
    const fs::path mine = fx.form->Journal().Path();
    ride.Stop();
    fx.form->Journal().RideEnded(korvane::RideEnd::Reset);
    const auto journals = Journals(home_.Rides());
    ASSERT_EQ(journals.size(), 50u);
    // Ride 00 has been deleted and 01 is now the oldest. The ride just ended sorts last and must
    // still be there.
    EXPECT_EQ(journals.front().filename(), "2020-01-01_00-00-01.journal");
    EXPECT_FALSE(fs::exists(home_.Rides() / "2020-01-01_00-00-00.flac"));
    EXPECT_EQ(journals.back(), mine);
}

// With the journal switched off a form neither asks about the unfinished ride in the folder nor
// writes anything while it times a ride of its own.
TEST_F(RideJournalTest, AReplayingFormKeepsNoJournalAndOffersNothing) {
    {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
    }
    test::FormFixture fx;
    fx.form->Journal().SetEnabled(false);
    test::AnswerRestoreStopped(fx.dialogs);
    EXPECT_FALSE(OfferRestore(*fx.form));
    test::RideDriver ride(fx);
    ride.Start();
    ride.Pass();
    ride.Type(0, 1, "3");
    EXPECT_FALSE(fx.form->Journal().IsOpen());
    // The one journal is that of the dropped ride; the passes and the number typed here have added
    // no file.
    EXPECT_EQ(Journals(home_.Rides()).size(), 1u);
    EXPECT_TRUE(fx.dialogs.boxes.empty());
}

TEST_F(RideJournalTest, TheOfferComesOnceAndNeverAfterAStart) {
    // Leaves a ride that would be offered: its form is destroyed at the end of the lambda without
    // a clean end.
    const auto unfinishedRide = [] {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
    };
    unfinishedRide();
    {
        test::FormFixture fx;
        test::AnswerRestoreStopped(fx.dialogs);
        EXPECT_TRUE(OfferRestore(*fx.form));
        // The second call returns false without a second question, although the first one restored
        // a ride.
        EXPECT_FALSE(OfferRestore(*fx.form));
        EXPECT_EQ(Questions(fx.dialogs), 1);
    }
    {
        // A ride started before the offer came: its own journal is not asked about.
        test::FormFixture fx;
        // The driver is a temporary and is gone after this statement, but the form stays started.
        // The ride restored in the block above was dropped in its turn, so there is still one in
        // the folder that could be asked about.
        test::RideDriver(fx).Start();
        EXPECT_FALSE(OfferRestore(*fx.form));
        EXPECT_EQ(Questions(fx.dialogs), 0);
    }
}

// Uses no TempDataHome on purpose: the folder a test gets without one must already lie under the
// temporary directory. rfind with position 0 matches at the very beginning only, so a result of 0
// means the path starts with it.
TEST(RideJournalTestSetup, NoTestTouchesTheRidesOfTheUserRunningIt) {
    EXPECT_EQ(RidesFolder().string().rfind(fs::temp_directory_path().string(), 0), 0u) << RidesFolder();
}

struct FolderCase {
    const char* name;
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* folder;
};

class RidesFolderPlace : public ::testing::TestWithParam<FolderCase> {};

// Changes the environment of the whole process, so the old values are copied into strings first: a
// later setenv may invalidate what getenv returned.
TEST_P(RidesFolderPlace, FollowsTheUsersDataFolder) {
    const FolderCase& c = GetParam();
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (c.xdg) {
        ::setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", c.home, 1);
    // Not fatal, so the lines that put the environment back run even when the folder is wrong.
    EXPECT_EQ(RidesFolder(), fs::path(c.folder));
    ::setenv("HOME", savedHome.c_str(), 1);
    // An unset variable is unset again rather than set to an empty text; oldXdg serves here just
    // to tell the two apart.
    if (oldXdg) {
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// An empty or relative XDG_DATA_HOME counts as unset, and the folder then falls back to
// .local/share under HOME.
INSTANTIATE_TEST_SUITE_P(
    RideJournal, RidesFolderPlace,
    ::testing::Values(FolderCase{"DataHomeSet", "/data/u", "/home/u", "/data/u/korvane/rides"},
                      FolderCase{"DataHomeUnset", nullptr, "/home/u", "/home/u/.local/share/korvane/rides"},
                      FolderCase{"DataHomeEmpty", "", "/home/u", "/home/u/.local/share/korvane/rides"},
                      FolderCase{"DataHomeRelative", "data", "/home/u",
                                 "/home/u/.local/share/korvane/rides"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SampleCase {
    const char* name;
    // Loud sample positions of each buffer of 1000; -1 absorbs (the detector brings HitSeen level).
    std::vector<std::vector<int>> buffers;
    std::int64_t samplesBeforeStart;  // metered while Autostart was armed, before the fresh Start
    // Counted from the Start, so a hit heard before a fresh Start is negative.
    std::int64_t firstHit;
};

class RideSamplePositions : public ::testing::TestWithParam<SampleCase> {};

// Plays buffers of 1000 samples through HitCounters, with absorbs and a late Start where the case
// wants them, and checks the position of the first hit still pending.
TEST_P(RideSamplePositions, MarkTheFirstLoudSampleSinceTheDetectorAbsorbed) {
    const SampleCase& c = GetParam();
    HitCounters heard;
    bool started = c.samplesBeforeStart == 0;
    for (const auto& loudAt : c.buffers) {
        // The Start falls between two buffers, as soon as enough samples have been metered. In
        // HitBeforeTheFreshStart that is after two buffers: the hit at 1250 is moved back by 2000
        // and becomes -750.
        if (!started && heard.RideSample() >= c.samplesBeforeStart) {
            heard.StartRide();
            started = true;
        }
        // At the level 80 passed to Meter, 900 counts as quiet and 30000 as a hit.
        std::vector<std::int16_t> buffer(1000, 900);
        for (int loud : loudAt)
            if (loud >= 0) buffer[static_cast<std::size_t>(loud)] = 30000;
        // An absorb inside a buffer meters the buffer in two pieces, split after the loud sample before it.
        std::size_t from = 0, to = 0;
        // Trace of {100, -1, 400}: 100 sets the end of the piece to 101, -1 meters samples 0 to
        // 100 and absorbs, and the rest from 101 on is metered after the loop, so 400 is the first
        // hit. With -1 alone the piece is empty and just the absorb happens.
        for (int loud : loudAt) {
            if (loud >= 0) {
                to = static_cast<std::size_t>(loud) + 1;
                continue;
            }
            heard.Meter(std::span(buffer).subspan(from, to - from), 80);
            heard.Absorb();
            from = to;
        }
        heard.Meter(std::span(buffer).subspan(from), 80);
    }
    EXPECT_EQ(heard.FirstHitSample(), c.firstHit);
}

// A hit's position is the length of the buffers before it plus its place in its own: 50 in the
// second buffer is 1050, and 7 in the fourth is 3007. Hits that have not been absorbed keep the
// earliest position, so later buffers do not move the 100.
INSTANTIATE_TEST_SUITE_P(
    RideJournal, RideSamplePositions,
    ::testing::Values(SampleCase{"FirstBuffer", {{300, 301, 302}}, 0, 300},
                      SampleCase{"AfterAQuietBuffer", {{}, {50, 999}}, 0, 1050},
                      SampleCase{"PendingHitsKeepTheirFirstSample", {{100}, {900}, {5}}, 0, 100},
                      SampleCase{"AbsorbedHitsGiveWayToTheNext", {{100}, {-1}, {}, {7}}, 0, 3007},
                      SampleCase{"AbsorbInsideABuffer", {{100, -1, 400}}, 0, 400},
                      SampleCase{"HitBeforeTheFreshStart", {{}, {250}, {}, {}}, 2000, -750},
                      SampleCase{"HitAfterTheFreshStart", {{}, {}, {10}}, 2000, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RideSamplePositionLimits, SaturateInsteadOfOverflowing) {
    // Positions at the ends of the range (undefined behaviour if they wrapped; the sanitizer build
    // aborts on it).
    HitCounters heard;
    // Ten below the maximum, so both the hit at sample 100 and the end of the buffer of 1000 lie
    // past it.
    heard.RestorePosition(std::numeric_limits<std::int64_t>::max() - 10);
    std::vector<std::int16_t> buffer(1000, 900);
    buffer[100] = 30000;
    heard.Meter(buffer, 80);
    EXPECT_EQ(heard.FirstHitSample(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(heard.RideSample(), std::numeric_limits<std::int64_t>::max());
    // Both values stand at the maximum, so moving the pending hit back by the samples metered
    // before the Start gives 0.
    heard.StartRide();
    EXPECT_EQ(heard.FirstHitSample(), 0);
    EXPECT_EQ(heard.RideSample(), 0);
    // A fresh Start moves a pending hit back by the samples metered before it; that difference
    // saturates too.
    EXPECT_EQ(SubtractSamples(std::numeric_limits<std::int64_t>::min() + 5, 1000),
              std::numeric_limits<std::int64_t>::min());
    // Every position a journal may hold is far from the ends.
    EXPECT_LT(kMaxRideSample, std::numeric_limits<std::int64_t>::max() / 2);
}

}  // namespace
}  // namespace korvane
