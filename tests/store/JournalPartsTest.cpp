// The journal's parts driven with nothing but values: the ride journal with a host of plain values, the
// true race time of a running ride, and the choice of the journal to offer at start-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/JournalFile.h"
#include "store/JournalFormat.h"
#include "store/JournalHost.h"
#include "store/RideJournal.h"
#include "store/RideToRestore.h"
#include "store/RidesFolder.h"
#include "store/RunningRide.h"
#include "support/RideCells.h"
#include "support/TempDataHome.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A fixed real time: 2026-12-22 13:03:05 UTC.
constexpr std::int64_t kEpochMs = std::int64_t{1'797'944'585} * 1000;

// Fills the numbers and texts of a clock from two counts of seconds, so that they agree. The texts
// only pad to two digits and carry nothing into minutes: ClockAt(0, 60) has the leftText
// "00:00:60". The sample position takes 22050 samples a second, so 3 s gives 66150.
JournalContents::Clock ClockAt(std::int32_t elapsedSec, std::int32_t leftSec) {
    JournalContents::Clock c;
    c.elapsedSec = elapsedSec;
    c.leftSec = leftSec;
    c.progress = elapsedSec;
    c.elapsedText = "00:00:" + std::string(elapsedSec < 10 ? "0" : "") + std::to_string(elapsedSec);
    c.hundredthsText = ":00";
    c.leftText = "00:00:" + std::string(leftSec < 10 ? "0" : "") + std::to_string(leftSec);
    c.leftHundredthsText = ":00";
    c.rideSample = std::int64_t{elapsedSec} * 22050;
    return c;
}

// A window reduced to the values the journal reads and the messages it posts.
struct FakeHost : JournalHost {
    JournalContents::Clock clock = ClockAt(0, 0);
    JournalContents::Settings settings{1, 2, 8, 10, false};
    test::RideCells passLog{2, 5};
    std::int32_t passRow = 1;
    std::int64_t firstHitSample = 0;
    bool clockRunning = false;
    int samplesStarted = 0;
    // Messages wait here until a test calls RunPosted, which lets it look at the state between the
    // end of a handler and the turn of the message loop.
    std::vector<std::function<void()>> posted;
    std::vector<std::string> errors;

    JournalContents::Clock Clock() const override { return clock; }
    JournalContents::Settings RideSettings() const override { return settings; }
    const Ride& Passes() const override { return passLog; }
    std::int32_t PassRow() const override { return passRow; }
    std::int64_t FirstHitSample() const override { return firstHitSample; }
    bool ClockRunning() const override { return clockRunning; }
    void StartRideSamples() override { ++samplesStarted; }
    void Post(std::function<void()> message) override { posted.push_back(std::move(message)); }
    void ShowError(const std::string& message) override { errors.push_back(message); }

    // Takes the whole queue out before running it: a message that posts another would otherwise
    // grow the vector being walked and invalidate the loop. Such a new message waits for the next
    // RunPosted. The clear gives the moved-from vector a definite, empty state.
    void RunPosted() {
        auto messages = std::move(posted);
        posted.clear();
        for (auto& m : messages) m();
    }
};

// Runs the real journal on real files in a temporary data home; only the window and the wall clock
// are replaced. Tests set the host's values, call the journal as the window would, and read the
// file back.
class JournalWithFakeHost : public ::testing::Test {
  protected:
    JournalWithFakeHost() {
        // Reads nowMs at each call, so a test moves the real time by assigning to it,
        // independently of the race time in host.clock.
        journal.SetWallClock([this] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(kEpochMs + nowMs));
        });
    }
    // Closes the journal while the host and the temporary folder still exist. The members depend
    // on their order too: journal is declared last and so is destroyed first. A test may have
    // called WindowClosing already, so a second call has to be harmless.
    ~JournalWithFakeHost() override { journal.WindowClosing(); }

    // Parses the file on disk while the journal may still have it open, so it shows what has
    // really been written, not what the journal holds in memory.
    JournalContents Written() const { return ReadJournal(journal.Path()); }

    test::TempDataHome home;
    FakeHost host;
    std::int64_t nowMs = 0;
    RideJournal journal{host};
};

TEST_F(JournalWithFakeHost, AFreshStartWritesTheHostsRideAndTheNumbersTypedAhead) {
    // Put straight into the host's cells with no edit reported to the journal, so the number can
    // reach the file only if RideStarted reads the cells itself.
    host.passLog.SetCell(0, 1, "12");
    host.clock = ClockAt(0, 60);
    journal.RideStarted(false);
    ASSERT_TRUE(journal.IsOpen());
    EXPECT_EQ(host.samplesStarted, 1);
    const JournalContents j = Written();
    EXPECT_TRUE(j.valid);
    EXPECT_TRUE(j.running);
    EXPECT_EQ(j.settings, host.settings);
    EXPECT_EQ(j.clock, host.clock);
    ASSERT_EQ(j.cells.size(), 1u);
    EXPECT_EQ(j.cells[0], (JournalContents::Cell{false, 0, 1, "12", 0.0, {}, false, {}}));
    ASSERT_TRUE(j.lastRunning);
    EXPECT_EQ(j.lastRunning->realMs, kEpochMs);

    // A resume goes on counting sound positions.
    journal.RideStopped();
    // Lets the posted part of the stop finish before the resume, as the message loop would between
    // two clicks.
    host.RunPosted();
    journal.RideStarted(true);
    EXPECT_EQ(host.samplesStarted, 1);
}

TEST_F(JournalWithFakeHost, APassCarriesTheHostsRowTimeAndFirstLoudSample) {
    journal.RideStarted(false);
    host.clock = ClockAt(3, 57);
    // 66150 - 2205 = 63945 samples, which is 2.9 s at 22050 a second: the same moment as the
    // stamped text, and the exact time expected in the cell below. The host's clock already stands
    // at 3 s, so the two cannot be confused.
    host.firstHitSample = 3 * 22050 - 2205;
    journal.PassStamped(1, "00:00:02:90");
    const JournalContents j = Written();
    EXPECT_EQ(j.passes, 1);
    // One past the stamped row 1: the row where the next pass belongs.
    EXPECT_EQ(j.passRow, 2);
    ASSERT_EQ(j.cells.size(), 1u);
    EXPECT_EQ(j.cells[0], (JournalContents::Cell{true, 1, 1, "00:00:02:90", 2.9, {}, false, {}}));
    EXPECT_EQ(j.clock, host.clock);
}

// The real time of a running ride is kept once a second, but only while its clock runs.
TEST_F(JournalWithFakeHost, BeatsOnlyWhileTheClockRuns) {
    journal.RideStarted(false);
    nowMs = 1000;
    journal.Heartbeat();
    // The wall clock has moved on by a second, yet the moment written at the start stands, because
    // the host's clock is not running.
    EXPECT_EQ(Written().lastRunning->realMs, kEpochMs);
    host.clockRunning = true;
    host.clock = ClockAt(1, 59);
    journal.Heartbeat();
    // Not flushed: a kill loses nothing, and the next pass or Stop flushes it.
    const JournalContents j = Written();
    EXPECT_EQ(j.lastRunning->realMs, kEpochMs + 1000);
    EXPECT_EQ(j.lastRunning->clock, host.clock);
}

// The end-of-ride tick still writes its displays after pressing Stop: the Stop takes the clock once the
// host runs what was posted.
TEST_F(JournalWithFakeHost, AStopTakesTheClockOnceThePostedMessageRuns) {
    journal.RideStarted(false);
    journal.RideStopped();
    EXPECT_TRUE(Written().running);
    // Changed between the stop and its message. Had RideStopped taken the clock at once, the file
    // would hold 0 s instead of 42 s.
    host.clock = ClockAt(42, 18);
    ASSERT_EQ(host.posted.size(), 1u);
    host.RunPosted();
    const JournalContents j = Written();
    EXPECT_FALSE(j.running);
    EXPECT_EQ(j.clock, host.clock);
}

// A failure is posted, never shown from inside the handler that met it, and the ride goes on.
TEST_F(JournalWithFakeHost, AProblemIsShownOnlyAfterTheHandler) {
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // ride starts and the folder cannot be created under that name.
    std::ofstream(home.Root() / "korvane") << "a file where the folder should be";
    journal.RideStarted(false);
    EXPECT_FALSE(journal.IsOpen());
    EXPECT_TRUE(host.errors.empty());
    host.RunPosted();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("Не удалось создать папку заездов"), std::string::npos) << host.errors[0];
    EXPECT_NE(host.errors[0].find("Хронометраж продолжается без журнала."), std::string::npos);
}

// One state of the clock when the window closes, and whether the journal must then be marked
// closed.
struct WindowCloseCase {
    const char* name;
    bool clockRunning;
    bool closed;
};

class JournalAtWindowClose : public JournalWithFakeHost,
                             public ::testing::WithParamInterface<WindowCloseCase> {};

// A stopped ride ends cleanly; a running one stays open, to be offered at the next start.
TEST_P(JournalAtWindowClose, EndsOnlyAStoppedRide) {
    journal.RideStarted(false);
    // Taken while the journal is open, so that the check after closing does not depend on what a
    // closed journal gives as its path.
    const fs::path path = journal.Path();
    host.clockRunning = GetParam().clockRunning;
    journal.WindowClosing();
    EXPECT_FALSE(journal.IsOpen());
    EXPECT_EQ(ReadJournal(path).closed, GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(RideJournal, JournalAtWindowClose,
                         ::testing::Values(WindowCloseCase{"Stopped", false, true},
                                           WindowCloseCase{"Running", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-minute ride, running 10 s in at the journal's last moment.
JournalContents RunningAt10s() {
    JournalContents j;
    j.valid = true;
    j.running = true;
    j.settings = JournalContents::Settings{1, 0, 8, 10, false};
    j.clock = ClockAt(10, 50);
    // The last moment has the same clock as the journal, at exactly kEpochMs, so a test's offset
    // from kEpochMs is the time the program was away.
    j.lastRunning = JournalContents::Moment{*j.clock, kEpochMs};
    return j;
}

TEST(RunningRide, GoesOnByTheRealTimeSinceTheJournalsLastMoment) {
    const JournalContents j = RunningAt10s();
    const auto ride = RunningRide::Of(j, kEpochMs + 5000);
    ASSERT_TRUE(ride);
    // 5 s of real time on top of 10 s gives 15 s elapsed and 45 s left of the minute. Stopped,
    // checked below, leaves the journal's own clock as it was.
    const RunningRide::CaughtUp now = ride->AtRaceTime(kEpochMs + 5000);
    EXPECT_FALSE(now.rideOver);
    EXPECT_EQ(now.clock.elapsedText, "00:00:15");
    EXPECT_EQ(now.clock.leftText, "00:00:45");
    EXPECT_EQ(now.clock.rideSample, 15 * 22050);
    EXPECT_EQ(ride->Stopped().clock, *j.clock);
    EXPECT_FALSE(ride->Stopped().rideOver);
}

TEST(RunningRide, StopsAtTheEndOfTheRide) {
    const JournalContents j = RunningAt10s();
    const RunningRide::CaughtUp now =
        RunningRide::Of(j, kEpochMs + 3'600'000)->AtRaceTime(kEpochMs + 3'600'000);
    // 10 s plus an hour is far past the one-minute ride, so the clock is held at its length. Of is
    // dereferenced unchecked above, which needs an hour to lie within kMaxCatchUpMs.
    EXPECT_TRUE(now.rideOver);
    EXPECT_EQ(now.clock.elapsedText, "00:01:00");
}

// A computer clock put back after the last beat: never earlier than what the ride had already shown.
TEST(RunningRide, NeverGoesBackBeforeWhatTheRideShowed) {
    JournalContents j = RunningAt10s();
    // The last beat saw 8 s one second before now, which makes 9 s. The journal's clock already
    // showed 10 s, so the later of the two has to win.
    j.lastRunning->clock = ClockAt(8, 52);
    j.lastRunning->realMs = kEpochMs - 1000;
    const RunningRide::CaughtUp now = RunningRide::Of(j, kEpochMs)->AtRaceTime(kEpochMs);
    EXPECT_EQ(now.clock, *j.clock);
}

// Each case spoils one thing in an otherwise good journal, or asks at an unsuitable moment, so a
// failure points to a single condition.
struct NotRunningCase {
    const char* name;
    std::function<void(JournalContents&)> change;
    std::int64_t nowMs;
};

class NoRunningRide : public ::testing::TestWithParam<NotRunningCase> {};

TEST_P(NoRunningRide, WhenTheJournalCannotTell) {
    JournalContents j = RunningAt10s();
    GetParam().change(j);
    EXPECT_FALSE(RunningRide::Of(j, GetParam().nowMs));
}

INSTANTIATE_TEST_SUITE_P(
    RideRestore, NoRunningRide,
    ::testing::Values(
        NotRunningCase{"Stopped", [](JournalContents& j) { j.running = false; }, kEpochMs},
        NotRunningCase{"OlderVersion", [](JournalContents& j) { j.lastRunning.reset(); }, kEpochMs},
        NotRunningCase{"NoSettings", [](JournalContents& j) { j.settings.reset(); }, kEpochMs},
        NotRunningCase{"RealTimeGoneBack", [](JournalContents&) {}, kEpochMs - 1},
        NotRunningCase{"AwayTooLong", [](JournalContents&) {}, kEpochMs + RunningRide::kMaxCatchUpMs + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Together with the AwayTooLong case, one millisecond longer, this fixes the limit as inclusive.
TEST(RunningRide, IsCaughtUpAfterTheLongestAbsence) {
    EXPECT_TRUE(RunningRide::Of(RunningAt10s(), kEpochMs + RunningRide::kMaxCatchUpMs));
}

class RideToRestoreIn : public ::testing::Test {
  protected:
    RideToRestoreIn() { fs::create_directories(folder); }
    // Writes a journal as a past run would have left it: the file is closed on return and nobody
    // holds it. The header's time is the same for every stem.
    fs::path Journal(const std::string& stem, const std::string& lines) {
        const fs::path path = JournalPath(folder, stem);
        std::ofstream(path, std::ios::binary) << JournalHeaderLine("2026-12-22 14:03:05") << lines;
        return path;
    }

    test::TempDataHome home;
    // Must stay below home, whose path it takes; the constructor's body then finds both ready.
    fs::path folder = home.Rides();
    const std::string start =
        JournalStartLine(false, "2026-12-22 14:03:05", "-", 1, ClockAt(0, 60), kEpochMs);
};

TEST_F(RideToRestoreIn, AnEmptyFolderOffersNothing) {
    EXPECT_EQ(RideToRestore::In(folder).What(), RideToRestore::Found::Nothing);
    EXPECT_EQ(RideToRestore::In(folder / "missing").What(), RideToRestore::Found::Nothing);
}

TEST_F(RideToRestoreIn, OnlyTheNewestRideCountsAndOnlyWhenItIsOpen) {
    Journal("2026-12-22_14-03-05", start);
    // The older ride is still open, but this newer, closed one hides it.
    Journal("2026-12-22_15-00-00", start + JournalClosedLine("reset", "2026-12-22 15:10:00"));
    EXPECT_EQ(RideToRestore::In(folder).What(), RideToRestore::Found::Nothing);

    // The last line has no line end, like a write cut short by a kill. The lines before it must
    // still count.
    const fs::path newest = Journal("2026-12-22_16-00-00", start + "pass\t1\tbroken");
    RideToRestore found = RideToRestore::In(folder);
    ASSERT_EQ(found.What(), RideToRestore::Found::Open);
    EXPECT_EQ(found.Path(), newest);
    EXPECT_TRUE(found.Contents().running);
    // Held while the question is open.
    EXPECT_TRUE(JournalFile::HeldElsewhere(newest));

    // Declined: the cut line goes, the journal is closed and nothing is offered again.
    EXPECT_EQ(found.Decline("2026-12-22 16:30:00"), 0);
    EXPECT_FALSE(JournalFile::HeldElsewhere(newest));
    const JournalContents j = ReadJournal(newest);
    EXPECT_TRUE(j.closed);
    // A closing line written straight after the fragment would have joined it on one line, so the
    // fragment has to be cut off first.
    EXPECT_EQ(j.skippedLines, 0);
    EXPECT_EQ(RideToRestore::In(folder).What(), RideToRestore::Found::Nothing);
}

TEST_F(RideToRestoreIn, TheRestoredRideGoesOnLockedInItsJournal) {
    const fs::path path = Journal("2026-12-22_14-03-05", start);
    RideToRestore found = RideToRestore::In(folder);
    ASSERT_EQ(found.What(), RideToRestore::Found::Open);
    JournalFile file = found.TakeFile();
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Path(), path);
    // The file has already been handed over to the caller. Making room must neither release its
    // lock nor remove the journal the ride goes on in.
    found.MakeRoom();
    EXPECT_TRUE(JournalFile::HeldElsewhere(path));
    EXPECT_TRUE(fs::exists(path));
}

// Another window's ride is never touched, nor is any ride offered beside it.
TEST_F(RideToRestoreIn, ARideHeldByAnotherWindowIsLeftAlone) {
    const fs::path held = Journal("2026-12-22_14-03-05", start);
    // Newer, open and held by nobody: alone in the folder it would be offered. The older ride's
    // lock takes precedence.
    Journal("2026-12-22_16-00-00", start);
    JournalFile other;
    ASSERT_EQ(other.Open(held), 0);
    const RideToRestore found = RideToRestore::In(folder);
    EXPECT_EQ(found.What(), RideToRestore::Found::HeldElsewhere);
    EXPECT_EQ(found.Path(), held);
}

TEST_F(RideToRestoreIn, AJournalThatCannotBeReadIsReportedWithItsError) {
    const fs::path path = Journal("2026-12-22_14-03-05", start);
    // Extends the file to one byte over the limit, the smallest size that must be refused with
    // EFBIG.
    fs::resize_file(path, JournalFile::kMaxBytes + 1);
    const RideToRestore found = RideToRestore::In(folder);
    EXPECT_EQ(found.What(), RideToRestore::Found::Unreadable);
    EXPECT_EQ(found.Path(), path);
    EXPECT_EQ(found.Error(), EFBIG);
    // The refused journal must not stay locked, even while found still exists.
    EXPECT_FALSE(JournalFile::HeldElsewhere(path));
}

}  // namespace
}  // namespace korvane
