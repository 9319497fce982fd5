/*
 * Checks how the ride journal is written, closed, read back and offered for restoring. Most tests
 * play a ride on one form, drop that form inside a block to stand for a crash, and open a second
 * form on the same temporary data home to see what OfferRestore brings back. What must survive is
 * held in a RideSnapshot taken from the first form. The order matters: messages have to be run
 * after a Stop for it to reach the journal, and a ride is offered only to a form that has not
 * started one. The last tests cover the choice of folder and the sample positions of hits, which
 * need no form.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/JournalFormat.h"
#include "app/RideDriver.h"
#include "app/RideRecorder.h"
#include "app/RideRestore.h"
#include "app/RidesFolder.h"
#include "race/RideSamples.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"

#include "support/CaseNames.h"
namespace korvane {
namespace {

namespace fs = std::filesystem;

// The error_code overload turns a missing folder into an empty list instead of an exception. The
// directory's order is unspecified, so the result is sorted. As the names begin with the start
// time, that puts the oldest ride first.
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
    std::vector<std::string> cells;
    int rowCount = 0;
    RaceState rs;
    std::string labels;
    int progress = 0;

    // Reads two rows beyond the row count as well, so text left below the grid's end by a restore
    // would show up as a difference.
    static RideSnapshot Of(const TForm1& f) {
        RideSnapshot s;
        s.rowCount = f.StringGrid1.RowCount();
        for (int row = 0; row < s.rowCount + 2; ++row)
            for (int col = 0; col < 2; ++col) s.cells.push_back(f.StringGrid1.Cell(col, row));
        s.rs = f.RS;
        // The separator keeps the captions apart, so text that slipped from one label into the
        // next cannot give the same string.
        s.labels = f.Label1.Caption() + "|" + f.Label15.Caption() + "|" + f.Label3.Caption() + "|" +
                   f.Label16.Caption();
        s.progress = f.ProgressBar1.Position();
        return s;
    }
};

// Compares field by field so that a failure names what differs. Paused is left out on purpose: the
// snapshot may come from a running ride, while a restored one always stands stopped.
void ExpectSameRide(const RideSnapshot& want, const TForm1& f) {
    const RideSnapshot got = RideSnapshot::Of(f);
    EXPECT_EQ(got.rowCount, want.rowCount);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_EQ(got.labels, want.labels);
    EXPECT_EQ(got.progress, want.progress);
    EXPECT_EQ(got.rs.PassRow, want.rs.PassRow);
    EXPECT_EQ(got.rs.RideMinutes, want.rs.RideMinutes);
    EXPECT_EQ(got.rs.ElapsedHour, want.rs.ElapsedHour);
    EXPECT_EQ(got.rs.ElapsedMin, want.rs.ElapsedMin);
    EXPECT_EQ(got.rs.ElapsedSec, want.rs.ElapsedSec);
    EXPECT_EQ(got.rs.Hundredths, want.rs.Hundredths);
    EXPECT_EQ(got.rs.LeftHour, want.rs.LeftHour);
    EXPECT_EQ(got.rs.LeftMin, want.rs.LeftMin);
    EXPECT_EQ(got.rs.LeftSec, want.rs.LeftSec);
    EXPECT_EQ(got.rs.LeftHundredths, want.rs.LeftHundredths);
    EXPECT_EQ(got.rs.RideSample, want.rs.RideSample);
}

// A stopped form lets the operator start and change settings but not stop again. Of the five
// timers, Timer4 is the one that keeps running.
void ExpectStopped(const TForm1& f) {
    EXPECT_EQ(f.RS.Paused, 1);
    EXPECT_TRUE(f.Button1.Enabled() && f.Button3.Enabled() && f.Button4.Enabled() && f.Button5.Enabled());
    EXPECT_TRUE(f.Edit1.Enabled() && f.CheckBox2.Enabled());
    EXPECT_FALSE(f.Button2.Enabled());
    EXPECT_FALSE(f.Timer1.Enabled() || f.Timer2.Enabled() || f.Timer3.Enabled() || f.Timer5.Enabled());
    EXPECT_TRUE(f.Timer4.Enabled());
}

// Error boxes are in the same list, so its size would not tell how often the operator was asked.
int Questions(const test::FakeDialogs& d) {
    int n = 0;
    for (const auto& box : d.boxes) n += box.kind == "question";
    return n;
}

// The cases are filled in by position, and those that use the defaults leave out the tail. A new
// field without a default would have to go before `ride`, and every case would change with it.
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
        // The form is local, so it is gone once this returns, with neither RideEnded nor
        // WindowClosing called. The snapshot is built before that happens.
        test::FormFixture fx;
        TForm1& f = *fx.form;
        test::RideDriver ride(f);
        f.Edit1.SetText(c.ride);
        f.TrackBar2.SetPosition(5);
        // Typed before Start, when the ride has no journal yet, so it has to be carried into the
        // journal by the start itself.
        if (!c.numberText.empty()) ride.Type(0, 1, c.numberText);
        ride.Start();
        for (int k = 1; k <= c.passes; ++k) {
            // The number typed ahead may be overwritten after the pass. With steps 3 and 2, pass 6
            // first gets 106 and then 7, and the later one must be restored.
            if (c.typedAheadEvery && k % c.typedAheadEvery == 0) ride.Type(0, k, std::to_string(100 + k));
            ride.ClockAt(k * 7, k % 64);
            // The sound position differs from the clock by 100 samples more at each pass, so the
            // two cannot be mistaken for each other. Pass 1 is at 7 s on the clock and at sample
            // 154250.
            ride.Pass(k * 7 * 22050 - 100 * k);
            if (c.typedAfterEvery && k % c.typedAfterEvery == 0) ride.Type(0, k, std::to_string(k % 9 + 1));
            if (c.correctedEvery && k % c.correctedEvery == 0)
                ride.Type(1, k, "00:00:0" + std::to_string(k % 10));
            if (k == c.stopResumeAt) {
                // Passes are 7 seconds apart and the stop comes 3 seconds after one, so the clock
                // never runs backwards. After pass 4 at 28 s, the stop is at 31 s and pass 5 at 35
                // s.
                ride.ClockAt(k * 7 + 3, 11);
                ride.Stop();
                fx.loop.ProcessMessages();
                ride.Start();
            }
        }
        if (c.endStopped) {
            ride.ClockAt(c.passes * 7 + 5, 33);
            ride.Stop();
            fx.loop.ProcessMessages();
        }
        return RideSnapshot::Of(f);
    }

    test::TempDataHome home_;
};

// The restored form must match the dropped one in its cells, clocks and settings, but stand
// stopped. Its journal is open again, ready for the ride to go on.
TEST_P(RideRestore, BringsBackEveryPassWithItsNumberAndTime) {
    const RideCase& c = GetParam();
    const RideSnapshot want = RunAndDrop(c);

    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    TForm1& f = *fx.form;
    ASSERT_TRUE(OfferRestore(f));
    ASSERT_EQ(Questions(fx.dialogs), 1);
    EXPECT_EQ(fx.dialogs.boxes[0].title, "Korvane v0.7");
    // The question must tell the operator how many passes would come back.
    EXPECT_NE(fx.dialogs.boxes[0].text.find("(отсечек: " + std::to_string(c.passes) + ")"), std::string::npos)
        << fx.dialogs.boxes[0].text;
    ExpectSameRide(want, f);
    ExpectStopped(f);
    EXPECT_EQ(f.Edit1.Text(), c.ride);
    EXPECT_EQ(f.TrackBar2.Position(), 5);
    EXPECT_TRUE(f.Journal.IsOpen());
}

// The last case uses the characters that have a meaning in the journal itself: tabs separate
// fields, line ends separate entries, and the backslash is there because an escaped text must
// bring it back too.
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

// Refusing must leave the form as new and mark the journal closed on disk. The third form shows
// why the mark matters: it would answer Yes, yet it is asked nothing.
TEST_F(RideJournalTest, NoRestoresNothingAndClosesTheJournal) {
    {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        for (int k = 1; k <= 4; ++k) {
            ride.ClockAt(k, 0);
            ride.Pass(k * 22050);
        }
    }
    test::FormFixture fx;
    TForm1& f = *fx.form;
    fx.dialogs.answerYes = false;
    EXPECT_FALSE(OfferRestore(f));
    EXPECT_EQ(Questions(fx.dialogs), 1);
    // A fresh grid has its header and four spare rows.
    EXPECT_EQ(f.StringGrid1.RowCount(), 5);
    for (int row = 1; row < 10; ++row) EXPECT_EQ(f.StringGrid1.Cell(1, row), "") << row;
    EXPECT_EQ(f.RS.Paused, 0);
    EXPECT_FALSE(f.Journal.IsOpen());
    const auto journals = Journals(home_.Rides());
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_TRUE(ReadJournal(journals[0]).closed);

    test::FormFixture later;
    later.dialogs.answerYes = true;
    EXPECT_FALSE(OfferRestore(*later.form));
    EXPECT_EQ(Questions(later.dialogs), 0);
}

// The action is a plain function pointer, which lambdas without captures convert to.
struct EndCase {
    const char* name;
    void (*end)(TForm1&);
    bool offered;
};

// This fixture has the same name as the enum korvane::RideEnd, so the cases below write the enum
// with its namespace.
class RideEnd : public ::testing::TestWithParam<EndCase> {
  protected:
    test::TempDataHome home_;
};

TEST_P(RideEnd, DecidesWhetherTheRideIsOfferedAtTheNextStart) {
    {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        ride.ClockAt(3, 5);
        ride.Pass(3 * 22050);
        // The end runs on the form that played the ride, and the messages it left are handled
        // before the form is dropped. Otherwise a Stop would not yet be in the journal.
        GetParam().end(*fx.form);
        fx.loop.ProcessMessages();
    }
    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    EXPECT_EQ(OfferRestore(*fx.form), GetParam().offered);
    EXPECT_EQ(Questions(fx.dialogs), GetParam().offered ? 1 : 0);
}

// A ride is over when it is ended or the window is closed after a Stop. Closing the window on a
// running ride counts as an interruption, and so does a form that vanishes, stopped or not. Those
// three are offered again.
INSTANTIATE_TEST_SUITE_P(
    RideJournal, RideEnd,
    ::testing::Values(EndCase{"ResetAfterStop",
                              [](TForm1& f) {
                                  test::RideDriver(f).Stop();
                                  f.Journal.RideEnded(korvane::RideEnd::Reset);
                              },
                              false},
                      EndCase{"RideLengthChangedAfterStop",
                              [](TForm1& f) {
                                  test::RideDriver(f).Stop();
                                  f.Journal.RideEnded(korvane::RideEnd::RideLength);
                              },
                              false},
                      EndCase{"WindowClosedWhileStopped",
                              [](TForm1& f) {
                                  test::RideDriver(f).Stop();
                                  f.Journal.WindowClosing();
                              },
                              false},
                      EndCase{"WindowClosedWhileRunning", [](TForm1& f) { f.Journal.WindowClosing(); }, true},
                      EndCase{"KilledWhileStopped", [](TForm1& f) { test::RideDriver(f).Stop(); }, true},
                      EndCase{"KilledWhileRunning", [](TForm1&) {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Three forms share one ride: the first plays it, the second restores it and adds a pass, and the
// third must see both parts. A resumed ride therefore has to append to its journal in a form that
// can be read as one.
TEST_F(RideJournalTest, ARestoredRideGoesOnInItsJournal) {
    RideSnapshot before;
    {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        for (int k = 1; k <= 3; ++k) {
            // Some sound is delivered in each run, because a run without any leaves no recording
            // file to look for.
            fx.form->Journal.Recorded(std::vector<std::int16_t>(600, static_cast<std::int16_t>(k)));
            ride.ClockAt(10 * k, k);
            ride.Pass(10 * k * 22050);
        }
    }
    {
        test::FormFixture fx;
        fx.dialogs.answerYes = true;
        TForm1& f = *fx.form;
        ASSERT_TRUE(OfferRestore(f));
        test::RideDriver ride(f);
        ride.Start();
        f.Journal.Recorded(std::vector<std::int16_t>(600, 9));
        // Start after a restore must go on at the next row, not clear the log as a fresh ride
        // would.
        EXPECT_EQ(f.RS.PassRow, 4);
        ride.ClockAt(40, 7);
        ride.Pass(40 * 22050);
        ride.Type(0, 4, "55");
        before = RideSnapshot::Of(f);
    }
    const auto journals = Journals(home_.Rides());
    // Still one journal, but each run has a recording of its own, numbered 1 and 2.
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_TRUE(fs::exists(RecordingPath(home_.Rides(), journals[0].stem().string(), 1)));
    EXPECT_TRUE(fs::exists(RecordingPath(home_.Rides(), journals[0].stem().string(), 2)));

    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    ASSERT_TRUE(OfferRestore(*fx.form));
    ExpectSameRide(before, *fx.form);
    EXPECT_EQ(fx.form->StringGrid1.Cell(0, 4), "55");
    // The clock's second argument counts 64ths of a second: 7 / 64 is 0.109, shown as 10
    // hundredths.
    EXPECT_EQ(fx.form->StringGrid1.Cell(1, 4), "00:00:40:10");
}

TEST_F(RideJournalTest, ALineCutByACrashIsDroppedBeforeTheRideGoesOn) {
    {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        ride.ClockAt(1, 1);
        ride.Pass(22050);
        ride.Type(0, 1, "7");
    }
    const fs::path journal = Journals(home_.Rides()).at(0);
    {
        // The power failed in the middle of the next line: an edit of "7" into "71".
        std::ofstream out(journal, std::ios::app | std::ios::binary);
        // Written without a line end, which marks the entry as incomplete. The restore must ignore
        // it, so the number stays 7.
        out << "edit\t0\t1\t7";
    }
    {
        test::FormFixture fx;
        fx.dialogs.answerYes = true;
        ASSERT_TRUE(OfferRestore(*fx.form));
        EXPECT_EQ(fx.form->StringGrid1.Cell(0, 1), "7");
        test::RideDriver ride(*fx.form);
        ride.Start();
        ride.ClockAt(2, 2);
        ride.Pass(2 * 22050);
    }
    // The new lines must start where the last whole line ended. Had the fragment stayed, the next
    // entry would have been joined to it and the reader would have skipped a line.
    const JournalContents j = ReadJournal(journal);
    EXPECT_EQ(j.skippedLines, 0);
    EXPECT_EQ(j.passes, 2);
    EXPECT_EQ(j.completeBytes, fs::file_size(journal));
}

// The form is changed between the press and the running of messages, as the last tick does.
// Recording the stop at the press would bring back the clock one second short of the hour.
TEST_F(RideJournalTest, TheStopIsRecordedAfterTheTickThatPressedIt) {
    {
        test::FormFixture fx;
        TForm1& f = *fx.form;
        test::RideDriver ride(f);
        ride.Start();
        ride.ClockAt(59 * 60 + 59, 63);
        ride.Pass(100);
        // The end-of-ride tick presses Stop, then shows the final second and steps the progress bar.
        ride.Stop();
        f.Label1.SetCaption("01:00:00");
        f.Label3.SetCaption("00:00:00");
        f.ProgressBar1.SetPosition(3600);
        f.RS.LeftMin = 60;
        // The stop is written here, once the captions and the progress bar hold their final
        // values.
        fx.loop.ProcessMessages();
    }
    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    ASSERT_TRUE(OfferRestore(*fx.form));
    EXPECT_EQ(fx.form->Label1.Caption(), "01:00:00");
    EXPECT_EQ(fx.form->Label3.Caption(), "00:00:00");
    EXPECT_EQ(fx.form->ProgressBar1.Position(), 3600);
    EXPECT_EQ(fx.form->RS.LeftMin, 60);
}

TEST_F(RideJournalTest, APassIsOnTheDiskBeforeItIsInTheGrid) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    test::RideDriver ride(f);
    ride.Start();
    ride.ClockAt(5, 9);
    // This is 441 samples past the fifth second, and 441 / 22050 is 0.02, hence the 5.02 seconds
    // expected below. The text is coarser and comes from the clock, whose 9 / 64 gives 14
    // hundredths.
    f.RS.FirstHitSample = 5 * 22050 + 441;
    // Calls the journal directly, without the step that fills the grid, to show that the file
    // holds the pass while the cell is still empty.
    f.Journal.PassStamped(1, "00:00:05:14");
    EXPECT_EQ(f.StringGrid1.Cell(1, 1), "");
    const JournalContents j = ReadJournal(f.Journal.Path());
    ASSERT_EQ(j.passes, 1);
    EXPECT_EQ(j.cells[0].text, "00:00:05:14");
    EXPECT_DOUBLE_EQ(j.cells[0].exactSeconds, 5.02);
}

// There is no journal before the first Start, so that start has to write out the cells already
// filled. Row 2 is left blank to show that rows are kept by position and not packed.
TEST_F(RideJournalTest, NumbersTypedBeforeTheFirstStartAreKept) {
    {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Type(0, 1, "12");
        ride.Type(0, 3, "31");
        ride.Start();
    }
    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    ASSERT_TRUE(OfferRestore(*fx.form));
    EXPECT_EQ(fx.form->StringGrid1.Cell(0, 1), "12");
    EXPECT_EQ(fx.form->StringGrid1.Cell(0, 3), "31");
    // Typed numbers are not passes, so the first pass still goes to row 1.
    EXPECT_EQ(fx.form->RS.PassRow, 1);
}

// Of the four edits one is journaled: the second "5" changes nothing, row 0 is the header, and
// column 2 lies outside the two columns. The initial empty cells add no entries either.
TEST_F(RideJournalTest, TheOperatorsEditsOnlyReachTheJournalWhenTheyChangeACell) {
    test::FormFixture fx;
    TForm1& f = *fx.form;
    test::RideDriver ride(f);
    ride.Start();
    ride.Type(0, 1, "5");
    ride.Type(0, 1, "5");
    ride.Type(0, 0, "header");
    ride.Type(2, 1, "beyond");
    EXPECT_EQ(f.StringGrid1.Cell(0, 0), "Участник №");
    EXPECT_EQ(ReadJournal(f.Journal.Path()).cells.size(), 1u);
}

// The settings are changed between two passes, and no save is asked for. Reading the journal must
// give the latest values, not those of the start.
TEST_F(RideJournalTest, SettingsChangedDuringTheRideAreKept) {
    {
        test::FormFixture fx;
        TForm1& f = *fx.form;
        test::RideDriver ride(f);
        ride.Start();
        ride.ClockAt(1, 0);
        ride.Pass(1);
        f.TrackBar3.SetPosition(3);
        f.CheckBox1.SetChecked(true);
        ride.ClockAt(2, 0);
        ride.Pass(2);
    }
    const JournalContents j = ReadJournal(Journals(home_.Rides()).at(0));
    ASSERT_TRUE(j.settings);
    // The 3 and the true are the two changes made during the ride. The other values are as the
    // form had them at the start.
    EXPECT_EQ(*j.settings, (JournalContents::Settings{60, 0, 8, 3, true}));
}

// Journal names use local time, so the moment is built from local fields and the test gives the
// same names in any time zone. tm counts years from 1900 and months from 0, and -1 leaves daylight
// saving to mktime.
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

TEST_F(RideJournalTest, IsNamedByTheFirstStartWithASuffixWhenTaken) {
    // The folder must not exist yet, which shows that the first Start makes it.
    ASSERT_FALSE(fs::exists(home_.Root() / "korvane"));
    const auto when = LocalTime(2026, 12, 22, 14, 3, 5);
    for (int ride = 0; ride < 3; ++ride) {
        test::FormFixture fx;
        fx.form->Journal.SetWallClock([&] { return when; });
        test::RideDriver driver(*fx.form);
        driver.Start();
        // The clock moves on five minutes before the second Start. If a resumed ride opened a new
        // journal, a name with 14-08-05 would appear in the list.
        fx.form->Journal.SetWallClock([&] { return when + std::chrono::minutes(5); });
        driver.Stop();
        fx.loop.ProcessMessages();
        driver.Start();
        fx.form->Journal.RideEnded(korvane::RideEnd::Reset);
    }
    std::vector<std::string> names;
    for (const auto& p : Journals(home_.Rides())) names.push_back(p.filename().string());
    // All three rides start at the same second. The first takes the plain name and the suffix
    // counts from 2, so no ride overwrites another.
    EXPECT_EQ(names, (std::vector<std::string>{"2026-12-22_14-03-05.journal", "2026-12-22_14-03-05_2.journal",
                                               "2026-12-22_14-03-05_3.journal"}));
    EXPECT_EQ(ReadJournal(home_.Rides() / names[0]).started, "2026-12-22 14:03:05");
    // No sound was captured: no recording is left behind.
    EXPECT_FALSE(fs::exists(home_.Rides() / "2026-12-22_14-03-05.flac"));
}

TEST_F(RideJournalTest, AFolderThatCannotBeMadeLeavesTheTimingAlone) {
    // The data folder is a file, so no rides folder can be made inside it.
    fs::create_directories(home_.Root() / "korvane");
    // The file takes the very path of the rides folder. The stream is a temporary, so it is closed
    // before the form tries to use the path.
    std::ofstream(home_.Rides()) << "x";
    test::FormFixture fx;
    TForm1& f = *fx.form;
    test::RideDriver ride(f);
    ride.Start();
    ride.ClockAt(1, 1);
    // The pass is stamped and shown as usual: 1 / 64 of a second gives 01 hundredths.
    EXPECT_EQ(ride.Pass(1), "00:00:01:01");
    EXPECT_EQ(f.StringGrid1.Cell(1, 1), "00:00:01:01");
    // The message waits for the loop, so the timing is not held up by a box in the middle of a
    // Start.
    fx.loop.ProcessMessages();
    ASSERT_EQ(fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(fx.dialogs.boxes[0].kind, "error");
    EXPECT_EQ(fx.dialogs.boxes[0].text,
              "Не удалось создать папку заездов «" + home_.Rides().string() +
                  "»: путь не ведёт в папку. Хронометраж продолжается без журнала.");
}

// Unlike a killed ride, this one is stopped and closed, so the recording is finished and must hold
// every one of the 44000 samples in order.
TEST_F(RideJournalTest, RecordsWhatTheCaptureDeliversDuringARun) {
    fs::path recording;
    std::vector<std::int16_t> sent;
    {
        test::FormFixture fx;
        TForm1& f = *fx.form;
        test::RideDriver ride(f);
        ride.Start();
        ASSERT_NE(f.Journal.Recorder(), nullptr);
        // The path is copied now, because the recorder goes away with the form.
        recording = f.Journal.Recorder()->Path();
        for (int b = 0; b < 40; ++b) {
            std::vector<std::int16_t> buffer(1100);
            for (std::size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = static_cast<std::int16_t>((b * 7919 + static_cast<int>(i) * 31) % 20000 - 10000);
            f.Journal.Recorded(buffer);
            sent.insert(sent.end(), buffer.begin(), buffer.end());
        }
        ride.Stop();
        f.Journal.WindowClosing();
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // Ten samples of extra room let a recording that is too long be noticed. With a buffer of the
    // exact size, the surplus would go unread.
    std::vector<std::int16_t> got(sent.size() + 10);
    got.resize(
        static_cast<std::size_t>(sf_read_short(file, got.data(), static_cast<sf_count_t>(got.size()))));
    sf_close(file);
    EXPECT_EQ(got, sent);
}

TEST_F(RideJournalTest, ACleanEndDeletesTheOldestRideBeyondFifty) {
    fs::create_directories(home_.Rides());
    for (int k = 0; k < 50; ++k) {
        // The zero in front keeps the names in time order when sorted: without it, second 9 would
        // come after second 10.
        const std::string stem = "2020-01-01_00-00-" + std::string(k < 10 ? "0" : "") + std::to_string(k);
        // Each of these journals is already closed, so none of them is an unfinished ride to be
        // offered.
        std::ofstream(home_.Rides() / (stem + ".journal"))
            << JournalHeaderLine("2020-01-01 00:00:00") << JournalClosedLine("reset", "2020-01-01 01:00:00");
        std::ofstream(home_.Rides() / (stem + ".flac")) << "x";
    }
    test::FormFixture fx;
    test::RideDriver ride(*fx.form);
    ride.Start();
    // Nothing is deleted while the ride runs: a Start must not wait on the disk.
    EXPECT_EQ(Journals(home_.Rides()).size(), 51u);
    const fs::path mine = fx.form->Journal.Path();
    ride.Stop();
    fx.form->Journal.RideEnded(korvane::RideEnd::Reset);
    // The end of the ride makes room: of 51 journals the oldest goes, together with its recording,
    // and 50 stay. The ride just ended sorts last by its date, so it is not the one deleted.
    const auto journals = Journals(home_.Rides());
    ASSERT_EQ(journals.size(), 50u);
    EXPECT_EQ(journals.front().filename(), "2020-01-01_00-00-01.journal");
    EXPECT_FALSE(fs::exists(home_.Rides() / "2020-01-01_00-00-00.flac"));
    EXPECT_EQ(journals.back(), mine);
}

// An unfinished ride is left on disk first, so the form has something it could offer. Switched
// off, it must neither ask about that ride nor write a journal of its own, which is why the folder
// still holds one.
TEST_F(RideJournalTest, AReplayingFormKeepsNoJournalAndOffersNothing) {
    {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        ride.ClockAt(1, 1);
        ride.Pass(1);
    }
    test::FormFixture fx;
    fx.form->Journal.SetEnabled(false);
    fx.dialogs.answerYes = true;
    EXPECT_FALSE(OfferRestore(*fx.form));
    test::RideDriver ride(*fx.form);
    ride.Start();
    ride.ClockAt(2, 2);
    ride.Pass(2);
    ride.Type(0, 1, "3");
    EXPECT_FALSE(fx.form->Journal.IsOpen());
    EXPECT_EQ(Journals(home_.Rides()).size(), 1u);
    EXPECT_TRUE(fx.dialogs.boxes.empty());
}

TEST_F(RideJournalTest, TheOfferComesOnceAndNeverAfterAStart) {
    const auto unfinishedRide = [] {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        ride.ClockAt(1, 1);
        ride.Pass(1);
    };
    unfinishedRide();
    {
        test::FormFixture fx;
        fx.dialogs.answerYes = true;
        EXPECT_TRUE(OfferRestore(*fx.form));
        // The restored ride is still unfinished on disk, but the same form must not ask a second
        // time.
        EXPECT_FALSE(OfferRestore(*fx.form));
        EXPECT_EQ(Questions(fx.dialogs), 1);
    }
    {
        // A ride started before the offer came: its own journal is not asked about.
        test::FormFixture fx;
        // After a start, a restore would overwrite the running ride. The form must therefore stay
        // silent even though the earlier unfinished journal is still in the folder.
        test::RideDriver(*fx.form).Start();
        EXPECT_FALSE(OfferRestore(*fx.form));
        EXPECT_EQ(Questions(fx.dialogs), 0);
    }
}

TEST(RideJournalTestSetup, NoTestTouchesTheRidesOfTheUserRunningIt) {
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with the temporary folder. No TempDataHome is made here: the environment of the
    // test program itself has to lead there.
    EXPECT_EQ(RidesFolder().string().rfind(fs::temp_directory_path().string(), 0), 0u) << RidesFolder();
}

struct FolderCase {
    const char* name;
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* folder;
};

class RidesFolderPlace : public ::testing::TestWithParam<FolderCase> {};

// Changes the environment of the whole test process, so both variables are put back at the end.
// The check in between is an EXPECT, which goes on after a failure, whereas an ASSERT would return
// and leave them changed.
TEST_P(RidesFolderPlace, FollowsTheUsersDataFolder) {
    const FolderCase& c = GetParam();
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set, which decides between setting it back and
    // removing it.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (c.xdg) {
        ::setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(RidesFolder(), fs::path(c.folder));
    ::setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg) {
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// An empty or relative XDG_DATA_HOME counts as unset, and the folder under the home directory is
// used.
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
    // Zero means that the ride starts with the first buffer, so no separate start is made.
    std::int64_t samplesBeforeStart;  // metered while Autostart was armed, before the fresh Start
    std::int64_t firstHit;
};

class RideSamplePositions : public ::testing::TestWithParam<SampleCase> {};

// Plays the capture and the detector by hand on a bare RaceState. Hits stay pending while HitSeen
// is below HitCount, and the position of the first pending one must be kept until the detector
// catches up.
TEST_P(RideSamplePositions, MarkTheFirstLoudSampleSinceTheDetectorAbsorbed) {
    const SampleCase& c = GetParam();
    RaceState rs;
    rs.RideSample = 0;
    bool started = c.samplesBeforeStart == 0;
    for (const auto& buffer : c.buffers) {
        // The start falls between two buffers, once enough samples have been metered, and shifts
        // the positions so that the ride begins at 0.
        if (!started && rs.RideSample >= c.samplesBeforeStart) {
            StartRideSamples(rs);
            started = true;
        }
        for (int loud : buffer) {
            if (loud < 0) {
                rs.HitSeen = rs.HitCount;
                continue;
            }
            // The position is noted with the hit count from before this sample, so the call can
            // tell whether any hit was already pending. Counting first would make each hit look
            // like a later one.
            NoteLoudSample(rs, rs.HitCount, static_cast<std::size_t>(loud));
            rs.HitCount += 1;
        }
        // Added after the buffer is read, so that a hit's position is the samples of the earlier
        // buffers plus its index in this one.
        CountMeteredSamples(rs, 1000);
    }
    EXPECT_EQ(rs.FirstHitSample, c.firstHit);
}

// Three full buffers and index 7 give 3007. With a fresh start at 2000, a hit at 1250 becomes
// -750: a position below zero means that the sound came before the ride began. In the pending case
// the later hits at 1900 and 2005 do not replace 100.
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

}  // namespace
}  // namespace korvane
