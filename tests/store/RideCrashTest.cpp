#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/RideDriver.h"
#include "app/RideRestore.h"
#include "results/Columns.h"
#include "results/Standings.h"
#include "store/JournalFormat.h"
#include "store/RideRecorder.h"
#include "store/RidesFolder.h"
#include "store/Settings.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"
#include "support/TempWorkingDir.h"

#include "support/CaseNames.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The number the operator gives the k-th pass, and the pause before it: the ride runs on simulated
// time, so the parent can play the same ride again and know every time the child stamped.
std::string NumberOf(int k) {
    return std::to_string(k * 3 % 97 + 1);
}
void PlayPass(test::RideDriver& ride, int k) {
    ride.Type(0, k, NumberOf(k));
    ride.RunFor(std::chrono::milliseconds(61 * (k % 5)));
    ride.Pass();
}

// The pass times of `passes` passes played as the children play them, on a form that keeps no journal.
std::vector<std::string> TimesOfPasses(int passes) {
    test::FormFixture fx;
    fx.form->Journal().SetEnabled(false);
    test::RideDriver ride(fx);
    ride.Start();
    std::vector<std::string> times;
    for (int k = 1; k <= passes; ++k) {
        PlayPass(ride, k);
        times.push_back(fx.form->Ui().passLog.Cell(1, k));
    }
    return times;
}

// Runs `child` in a child process; returns its wait status. The child never returns into the test.
template <class Child>
int InChild(Child child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int code = child();
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::vector<std::int16_t> Samples(std::size_t n, int seed) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::int16_t>((seed * 7919 + static_cast<int>(i) * 131) % 30000 - 15000);
    return v;
}

fs::path OnlyJournal(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".journal") return e.path();
    return {};
}

void ExpectPassesRestored(MainForm& f, int passes) {
    EXPECT_EQ(f.CurrentRide().NextRow(), passes + 1);
    EXPECT_EQ(f.Ui().passLog.RowCount(), passes + 5);
    EXPECT_TRUE(f.Run().Paused());
    const std::vector<std::string> times = TimesOfPasses(passes);
    for (int k = 1; k <= passes; ++k) {
        EXPECT_EQ(f.Ui().passLog.Cell(1, k), times[static_cast<std::size_t>(k - 1)]) << k;
        EXPECT_EQ(f.Ui().passLog.Cell(0, k), NumberOf(k)) << k;
    }
    EXPECT_EQ(f.Ui().passLog.Cell(1, passes + 1), "");
}

class RideCrash : public ::testing::TestWithParam<int> {
  protected:
    test::TempDataHome home_;
};

TEST_P(RideCrash, AKilledRideComesBackWhole) {
    const int passes = GetParam();
    const auto status = InChild([&] {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        for (int k = 1; k <= passes; ++k) PlayPass(ride, k);
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    ExpectPassesRestored(*fx.form, passes);
}

INSTANTIATE_TEST_SUITE_P(RideJournal, RideCrash, ::testing::Values(1, 7, 60),
                         [](const auto& info) { return std::to_string(info.param) + "Passes"; });

// A ride away from every default: the input, its timing settings, the event's name and the live results
// on a port of their own.
const audio::InputSources kTwoInputs{
    {{"mic", "Встроенный микрофон"}, {"usb", "USB Audio Device"}}, "mic", ""};

void SetUpARideOfItsOwn(MainForm& f) {
    f.ChooseInput(1);
    f.Ui().rideLengthEdit.SetText("45");
    f.Ui().bufferSlider.SetPosition(4);
    f.Ui().sensitivitySlider.SetPosition(3);
    f.Ui().deadTimeSlider.SetPosition(5);
    f.Ui().lengthFilterBox.SetChecked(true);
    f.SetEventName("Кубок «Осень»");
    f.SetWebResults(true, 8093, "");
}

// What becomes of options.ini between the kill and the next start.
enum class OptionsAfterKill { Kept, Removed, OfAnotherRide };

struct SetupCrashCase {
    const char* name;
    OptionsAfterKill options;
    // The answer to the restore question: 0 goes on («Продолжить заезд»), 1 stands stopped.
    std::size_t answer;
};

void PrintTo(const SetupCrashCase& c, std::ostream* os) {
    *os << c.name;
}

class RideSetupCrash : public ::testing::TestWithParam<SetupCrashCase> {
  protected:
    test::TempDataHome home_;
    test::TempWorkingDir folder_;
};

TEST_P(RideSetupCrash, AKilledRideComesBackWithItsInputNameLivePageAndSettings) {
    const auto status = InChild([] {
        test::FormFixture fx(test::FormFixture::AsTheWindow{kTwoInputs});
        MainForm& f = *fx.form;
        SetUpARideOfItsOwn(f);
        test::RideDriver ride(fx);
        ride.Start();
        for (int k = 1; k <= 3; ++k) PlayPass(ride, k);
        // Changed while the ride runs.
        f.Ui().sensitivitySlider.SetPosition(6);
        f.SetEventName("Кубок «Осень», финал");
        ride.RunFor(std::chrono::milliseconds(1500));
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    switch (GetParam().options) {
        case OptionsAfterKill::Kept:
            break;
        case OptionsAfterKill::Removed:
            fs::remove("options.ini");
            break;
        case OptionsAfterKill::OfAnotherRide: {
            Settings other;
            other.input = "mic";
            other.eventName = "Другое";
            other.webPort = 9000;
            WriteSettingsFile(other);
            break;
        }
    }

    // The program starts again and offers the ride by itself.
    test::FormFixture fx(test::FormFixture::AsTheWindow{kTwoInputs});
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    fx.dialogs.answerChoice = GetParam().answer;
    fx.loop.ProcessMessages();
    ASSERT_EQ(fx.dialogs.shownAnswers.size(), 1u);
    EXPECT_EQ(f.CurrentRide().NextRow(), 4);
    EXPECT_EQ(f.Inputs().Chosen(), "usb");
    EXPECT_EQ(fx.meterDevice.source, "usb");
    EXPECT_EQ(f.EventName(), "Кубок «Осень», финал");
    EXPECT_TRUE(f.WebResults());
    EXPECT_EQ(f.WebPort(), 8093);
    EXPECT_EQ(f.Clock().RideMinutes(), 45);
    EXPECT_EQ(f.Ui().rideLengthSpinner.Position(), 45);
    EXPECT_EQ(f.Ui().bufferSlider.Position(), 4);
    EXPECT_EQ(f.Ui().sensitivitySlider.Position(), 6);
    EXPECT_EQ(f.Ui().deadTimeSlider.Position(), 5);
    EXPECT_TRUE(f.Ui().lengthFilterBox.Checked());
    // The ride goes on listening to its own input: the sensor's clicks are stamped again.
    if (GetParam().answer != 0) ride.Start();
    EXPECT_TRUE(f.Capture().IsOpen());
    EXPECT_EQ(fx.device.source, "usb");
    EXPECT_NE(ride.Pass(), "");
    // And options.ini holds what the window now runs with, without a close.
    fx.RunFor(std::chrono::seconds(1));
    const Settings kept = ReadSettingsFile();
    EXPECT_EQ(kept.input, "usb");
    EXPECT_EQ(kept.eventName, "Кубок «Осень», финал");
    EXPECT_EQ(kept.webPort, 8093);
    EXPECT_EQ(kept.sensitivity, 6);
}

INSTANTIATE_TEST_SUITE_P(
    RideJournal, RideSetupCrash,
    ::testing::Values(SetupCrashCase{"OptionsKeptGoOn", OptionsAfterKill::Kept, 0},
                      SetupCrashCase{"OptionsKeptStopped", OptionsAfterKill::Kept, 1},
                      SetupCrashCase{"OptionsRemovedGoOn", OptionsAfterKill::Removed, 0},
                      SetupCrashCase{"OptionsRemovedStopped", OptionsAfterKill::Removed, 1},
                      SetupCrashCase{"OptionsOfAnotherRideGoOn", OptionsAfterKill::OfAnotherRide, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RideJournalCrash, KilledFromOutsideInTheMiddleOfARideEveryWrittenPassComesBack) {
    test::TempDataHome home;
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        for (int k = 1;; ++k) PlayPass(ride, k);
    }
    // Kill it once it has written a good number of passes, wherever it stands then.
    int seen = 0;
    for (int i = 0; i < 20000 && seen < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fs::exists(home.Rides())) {
            const fs::path journal = OnlyJournal(home.Rides());
            if (!journal.empty()) seen = ReadJournal(journal).passes;
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(seen, 40);

    const JournalContents j = ReadJournal(OnlyJournal(home.Rides()));
    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    ASSERT_GE(j.passes, seen);
    ExpectPassesRestored(*fx.form, j.passes);
}

// Two riders' laps from the sensor, a pass stamped by hand, a pass put in afterwards and a time the
// operator wrote over a stamped one; then Refresh.
void PlayRideWithCorrections(test::FormFixture& fx) {
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    ride.Start();
    for (int k = 1; k <= 8; ++k) {
        ride.Type(0, k, k % 2 ? "5" : "9");
        ride.RunFor(std::chrono::milliseconds(700 + 37 * k));
        ride.Pass();
    }
    ride.Type(0, 9, "5");
    ride.RunFor(std::chrono::milliseconds(900));
    fx.loop.Dispatch([&] { f.Ui().manualPassButton.Click(); });
    ride.RunFor(std::chrono::milliseconds(900));
    ride.Type(0, 10, "9");
    ride.Pass();
    ASSERT_TRUE(f.AddPass("00:00:05:00", "9"));
    const std::string written = FormatPassTime(*ParsePassTime(f.Ui().passLog.Cell(1, 3)) + 1);
    ride.Type(1, 3, written);
    fx.loop.Dispatch([&] { f.Ui().refreshButton.Click(); });
    // During a run the standings follow within a quarter of a second.
    ride.RunFor(std::chrono::milliseconds(300));
}

// The exact times are the journal's: a restored ride has every detector pass's onset back, and the hand
// pass, the pass put in and the time written over have none, as in the ride before the kill.
TEST(RideJournalCrash, ARestoredRideKeepsItsExactTimes) {
    test::TempDataHome home;
    const auto status = InChild([] {
        test::FormFixture fx;
        PlayRideWithCorrections(fx);
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    test::FormFixture played;
    played.form->Journal().SetEnabled(false);
    PlayRideWithCorrections(played);
    const Standings& before = played.form->CurrentStandings();

    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    fx.loop.ProcessMessages();
    const Standings& after = fx.form->CurrentStandings();
    ASSERT_EQ(after.competitors.size(), 2u);
    ASSERT_EQ(after.competitors.size(), before.competitors.size());
    int measured = 0;
    int fromTexts = 0;
    for (std::size_t i = 0; i < after.competitors.size(); ++i) {
        const Standings::Competitor& a = after.competitors[i];
        const Standings::Competitor& b = before.competitors[i];
        EXPECT_EQ(a.number, b.number);
        ASSERT_EQ(a.laps.size(), b.laps.size()) << a.number;
        for (std::size_t lap = 0; lap < a.laps.size(); ++lap) {
            EXPECT_EQ(a.laps[lap].onset, b.laps[lap].onset) << a.number << " lap " << lap + 1;
            EXPECT_EQ(a.laps[lap].exactDuration, b.laps[lap].exactDuration) << a.number << " lap " << lap + 1;
            EXPECT_EQ(a.laps[lap].exactMeasured, b.laps[lap].exactMeasured) << a.number << " lap " << lap + 1;
            if (a.laps[lap].exactDuration) ++(a.laps[lap].exactMeasured ? measured : fromTexts);
        }
        EXPECT_EQ(a.bestLapExact, b.bestLapExact);
        EXPECT_EQ(a.averageLapExact, b.averageLapExact);
        EXPECT_EQ(a.averageLapExactMeasured, b.averageLapExactMeasured);
    }
    // The hand pass ends one lap and begins another; the pass put in and the written time likewise.
    EXPECT_GE(measured, 3);
    EXPECT_GE(fromTexts, 4);
    EXPECT_EQ(FormatStandingsTsv(after, true), FormatStandingsTsv(before, true));
}

// A ride killed while it runs, on a simulated clock whose real time the journal records, and the
// next start of the program a while later.
struct RunningCrashCase {
    const char* name;
    const char* rideMinutes;
    // Real time between the kill and the restore.
    int awaySeconds;
    // The answer to the restore question: 0 goes on at the true race time, 1 stands stopped.
    std::size_t answer;
    // Whether the clock runs after the restore.
    bool running;
};

class RunningRideCrash : public ::testing::TestWithParam<RunningCrashCase> {
  protected:
    test::TempDataHome home_;
};

// Race seconds of a clock: what the elapsed counters hold.
double RaceSeconds(const RaceClock& clock) {
    const RaceClock::Counters& c = clock.State();
    return c.elapsedHour * 3600.0 + c.elapsedMin * 60.0 + c.elapsedSec + c.hundredths / 100.0;
}

TEST_P(RunningRideCrash, ComesBackAtTheTrueRaceTimeOrWhereTheJournalLastSawIt) {
    using namespace std::chrono_literals;
    const RunningCrashCase& c = GetParam();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const auto status = InChild([&] {
        test::FormFixture fx;
        test::RealTimeFollowsLoop(fx);
        fx.form->Ui().rideLengthEdit.SetText(c.rideMinutes);
        test::RideDriver ride(fx);
        ride.Start();
        for (int k = 1; k <= 3; ++k) PlayPass(ride, k);
        // A stop of 5 s does not count as race time.
        ride.RunFor(1500ms);
        ride.Stop();
        fx.loop.ProcessMessages();
        ride.RunFor(5s);
        ride.Start();
        for (int k = 4; k <= 5; ++k) PlayPass(ride, k);
        // Killed 2.3 s after the last pass: the clock has gone on since.
        ride.RunFor(2300ms);
        const double at[2] = {std::chrono::duration<double>(fx.clock.Now()).count(),
                              RaceSeconds(fx.form->Clock())};
        if (::write(report[1], at, sizeof at) != static_cast<ssize_t>(sizeof at)) return 1;
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    double at[2] = {};
    ASSERT_EQ(::read(report[0], at, sizeof at), static_cast<ssize_t>(sizeof at));
    ::close(report[0]);
    ::close(report[1]);
    const double killedAt = at[0];
    const double raceAtKill = at[1];
    const JournalContents journal = ReadJournal(OnlyJournal(home_.Rides()));
    ASSERT_TRUE(journal.running);
    ASSERT_TRUE(journal.clock);
    const auto& last = *journal.clock;
    const double lastKnown = last.elapsedHour * 3600.0 + last.elapsedMin * 60.0 + last.elapsedSec;
    // The last pass came 2.3 s before the kill; a heartbeat since then saw the clock go on.

    // The program starts again `awaySeconds` later and offers the ride by itself.
    test::FormFixture fx;
    const auto now = test::TestEpoch() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                             std::chrono::duration<double>(killedAt + c.awaySeconds));
    fx.form->Journal().SetWallClock([now] { return now; });
    fx.dialogs.answerChoice = c.answer;
    fx.loop.ProcessMessages();
    ASSERT_EQ(fx.dialogs.shownAnswers.size(), 1u);
    EXPECT_EQ(fx.dialogs.shownAnswers[0],
              (std::vector<std::string>{"Продолжить заезд", "Остановить", "Нет"}));
    MainForm& f = *fx.form;
    EXPECT_EQ(f.CurrentRide().NextRow(), 6);
    const std::vector<std::string> times = TimesOfPasses(5);
    // Passes 4 and 5 came after the stop; their times are the child's, whatever the pause.
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(f.Ui().passLog.Cell(1, k), times[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(f.Ui().secondTick.Enabled(), c.running);
    EXPECT_EQ(f.Run().Paused(), !c.running);

    const double rideSeconds = std::stoi(c.rideMinutes) * 60.0;
    const double shown = RaceSeconds(f.Clock());
    if (c.answer == 1) {
        // Where the last heartbeat saw it: after the last pass, within a second of the kill.
        EXPECT_EQ(f.Ui().elapsedLabel.Caption(), last.elapsedText);
        EXPECT_GT(raceAtKill, lastKnown);
        EXPECT_LE(raceAtKill - lastKnown, 1.05);
        EXPECT_GT(lastKnown + last.hundredths / 100.0, raceAtKill - 2.3);
    } else if (raceAtKill + c.awaySeconds >= rideSeconds) {
        // The ride ran out while the program was away: it ends at its length.
        EXPECT_DOUBLE_EQ(std::floor(shown), rideSeconds);
        EXPECT_EQ(f.Ui().remainingLabel.Caption(), "00:00:00");
    } else {
        // The race went on while the program was away, the stopped span not counted.
        EXPECT_NEAR(shown, raceAtKill + c.awaySeconds, 0.05);
        fx.RunFor(10s);
        EXPECT_NEAR(RaceSeconds(f.Clock()), raceAtKill + c.awaySeconds + 10.0, 0.05);
    }
    // The journal knows how the ride came back: the next restore starts from there.
    f.Journal().WindowClosing();
    const JournalContents again = ReadJournal(OnlyJournal(home_.Rides()));
    EXPECT_EQ(again.running, c.running);
    EXPECT_EQ(again.skippedLines, 0);
}

INSTANTIATE_TEST_SUITE_P(
    RideJournal, RunningRideCrash,
    ::testing::Values(RunningCrashCase{"GoesOnAtTheTrueRaceTime", "60", 90, 0, true},
                      RunningCrashCase{"StandsWhereTheJournalLastSawIt", "60", 90, 1, false},
                      RunningCrashCase{"EndedWhileTheProgramWasAway", "1", 90, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RideJournalCrash, TheRecordingOfAKilledRideReadsBackUpToItsLastBlock) {
    test::TempDataHome home;
    std::size_t pushed = 0;
    const auto status = InChild([&] {
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        for (int b = 0; b < 100; ++b) fx.form->Journal().Recorded(Samples(2205, b));
        // Let the writer catch up, then die without finishing the file.
        const RideRecorder* r = fx.form->Journal().Recorder();
        while (r->SamplesWritten() < 100u * 2205) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::raise(SIGKILL);
        return 1;
    });
    pushed = 100 * 2205;
    ASSERT_TRUE(WIFSIGNALED(status));
    const fs::path journal = OnlyJournal(home.Rides());
    SF_INFO info{};
    SNDFILE* file = sf_open(RecordingPath(home.Rides(), journal.stem().string(), 1).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<std::int16_t> got(pushed);
    const auto n = sf_read_short(file, got.data(), static_cast<sf_count_t>(got.size()));
    sf_close(file);
    got.resize(static_cast<std::size_t>(n));
    // The encoder holds back at most one block of 4096 samples.
    EXPECT_GE(got.size() + 4096, pushed);
    std::vector<std::int16_t> want;
    for (int b = 0; b < 100; ++b) {
        const auto s = Samples(2205, b);
        want.insert(want.end(), s.begin(), s.end());
    }
    want.resize(got.size());
    EXPECT_EQ(got, want);
}

// The child's verdict, for the parent: 0 when all went as expected.
enum ChildResult { kOk = 0, kPassLost = 10, kMessages = 11, kWrongMessage = 12 };

const std::string kRecordingStopped =
    "Запись звука заезда остановлена: файл слишком велик. Хронометраж продолжается.";

struct DiskFullCase {
    const char* name;
    // The largest file the child may write (RLIMIT_FSIZE).
    rlim_t fileLimit;
    int passes;
    // Uncompressible sound pushed to the recording before each pass, in buffers of 0.1 s.
    int noiseBuffers;
    // The messages the child must show in boxes, each once, in any order: a file beyond the limit
    // stops the recording; the journal waits for the disk in memory, told in the red notice.
    std::vector<std::string> (*messages)(const fs::path& journal);
    // Whether every pass reached the journal; when not, the red notice tells that the journal waits.
    bool allPassesKept;
};

class RideJournalDiskFull : public ::testing::TestWithParam<DiskFullCase> {
  protected:
    test::TempDataHome home_;
};

TEST_P(RideJournalDiskFull, StopsOnlyTheWritingAndTheTimingGoesOn) {
    const DiskFullCase& c = GetParam();
    const auto status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        rlimit limit{c.fileLimit, c.fileLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ride.Start();
        const fs::path journal = f.Journal().Path();
        std::uint32_t x = 12345;
        std::uint64_t pushed = 0;
        for (int k = 1; k <= c.passes; ++k) {
            for (int b = 0; b < c.noiseBuffers; ++b) {
                std::vector<std::int16_t> buffer(2205);
                for (auto& s : buffer) {
                    x = x * 1664525u + 1013904223u;
                    s = static_cast<std::int16_t>(x >> 16);
                }
                f.Journal().Recorded(buffer);
                pushed += buffer.size();
            }
            PlayPass(ride, k);
            if (f.Ui().passLog.Cell(1, k).empty() || f.Ui().passLog.Cell(0, k) != NumberOf(k))
                return int{kPassLost};
            // Give the writer its time, as real time would.
            if (const RideRecorder* r = f.Journal().Recorder()) {
                for (int i = 0; i < 2000 && !r->HasProblem() && r->SamplesWritten() < pushed; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        fx.loop.ProcessMessages();
        if (f.Ui().soundNotice.Visible() != !c.allPassesKept ||
            (!c.allPassesKept &&
             f.Ui().soundNotice.Caption().find("Диск не принимает журнал: файл слишком велик") != 0))
            return int{kWrongMessage};
        std::vector<std::string> shown;
        for (const auto& box : fx.dialogs.boxes) {
            std::fprintf(stderr, "%s: %s\n", box.kind.c_str(), box.text.c_str());
            shown.push_back(box.text);
        }
        std::vector<std::string> want = c.messages(journal);
        std::sort(shown.begin(), shown.end());
        std::sort(want.begin(), want.end());
        if (shown.size() != want.size()) return int{kMessages};
        return shown == want ? int{kOk} : int{kWrongMessage};
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), kOk);

    // What did reach the disk is whole lines, and restores.
    const fs::path journal = OnlyJournal(home_.Rides());
    const JournalContents j = ReadJournal(journal);
    EXPECT_EQ(j.completeBytes, fs::file_size(journal));
    EXPECT_EQ(j.skippedLines, 0);
    if (c.allPassesKept) {
        EXPECT_EQ(j.passes, c.passes);
    } else {
        EXPECT_GT(j.passes, 0);
        EXPECT_LT(j.passes, c.passes);
    }
    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    ExpectPassesRestored(*fx.form, j.passes);
}

INSTANTIATE_TEST_SUITE_P(
    RideJournal, RideJournalDiskFull,
    ::testing::Values(DiskFullCase{"TheJournalAndTheRecording", 3000, 100, 0,
                                   [](const fs::path& journal) {
                                       static_cast<void>(journal);
                                       return std::vector<std::string>{kRecordingStopped};
                                   },
                                   false},
                      DiskFullCase{
                          "TheRecordingAlone", 200000, 40, 10,
                          [](const fs::path&) { return std::vector<std::string>{kRecordingStopped}; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

const std::string kJournalBehind = "Диск не принимает журнал";

// How the disk comes back: a pass, only the second's tick of the running clock, or only the window's
// close.
enum class Comeback { Pass, Second, WindowClose };

struct RefusedCase {
    const char* name;
    int passes;
    int refusedFrom, refusedTo;  // the passes whose writes the disk refuses
    Comeback comeback;
};

class RideJournalRefused : public ::testing::TestWithParam<RefusedCase> {
  protected:
    test::TempDataHome home_;
};

// The child's verdict about the notice, for the parent.
enum NoticeResult { kNoticeOk = 0, kNoNotice = 20, kNoticeStays = 21, kBoxShown = 22 };

// The disk refuses the journal for a stretch of the ride and takes it again: every pass it refused is
// written, in order, as soon as it does, and a crash after that loses none of them.
TEST_P(RideJournalRefused, CatchesUpWithEveryRefusedPassOnceTheDiskTakesItAgain) {
    const RefusedCase& c = GetParam();
    const auto status = InChild([&] {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        bool refused = false;
        f.Journal().SetWriteFault([&] { return refused ? ENOSPC : 0; });
        ride.Start();
        for (int k = 1; k <= c.passes; ++k) {
            refused = k >= c.refusedFrom && k <= c.refusedTo;
            PlayPass(ride, k);
            fx.loop.ProcessMessages();
            if (refused &&
                (!f.Ui().soundNotice.Visible() || f.Ui().soundNotice.Caption().find(kJournalBehind) != 0))
                return int{kNoNotice};
            if (k == c.refusedTo) {
                refused = false;
                if (c.comeback == Comeback::Second) ride.RunFor(std::chrono::milliseconds(1100));
                if (c.comeback == Comeback::Second && f.Ui().soundNotice.Visible()) return int{kNoticeStays};
                if (c.comeback == Comeback::WindowClose) {
                    f.Journal().WindowClosing();
                    break;
                }
                if (k == c.passes) break;
            }
        }
        fx.loop.ProcessMessages();
        if (f.Ui().soundNotice.Visible()) return int{kNoticeStays};
        if (!fx.dialogs.boxes.empty()) return int{kBoxShown};
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child's verdict: " << WEXITSTATUS(status);

    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    ExpectPassesRestored(*fx.form, c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    RideJournal, RideJournalRefused,
    ::testing::Values(RefusedCase{"ThroughTheMiddleOfTheRide", 48, 20, 48 - 1, Comeback::Pass},
                      RefusedCase{"FromTheFirstPass", 10, 1, 6, Comeback::Pass},
                      RefusedCase{"UntilTheLastPassAndBackWithinASecond", 12, 5, 12, Comeback::Second},
                      RefusedCase{"UntilTheWindowCloses", 9, 3, 9, Comeback::WindowClose}),
    [](const auto& info) { return std::string(info.param.name); });

// The disk refuses the end of a ride too: the next Start, a resume or a fresh ride after the Reset
// button, writes what it refused and closes it.
class RideJournalRefusedEnd : public ::testing::TestWithParam<bool> {
  protected:
    test::TempDataHome home_;
};

TEST_P(RideJournalRefusedEnd, TheNextStartWritesTheRefusedPassesAndTheEnd) {
    const bool resetButton = GetParam();
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    bool refused = false;
    f.Journal().SetWriteFault([&] { return refused ? ENOSPC : 0; });
    ride.Start();
    const fs::path first = f.Journal().Path();
    for (int k = 1; k <= 6; ++k) {
        refused = k > 2;
        PlayPass(ride, k);
    }
    ride.Stop();
    fx.loop.ProcessMessages();
    if (resetButton) {
        fx.dialogs.answerYes = true;
        fx.loop.Dispatch([&] { f.Ui().resetButton.Click(); });
        fx.loop.ProcessMessages();
    } else {
        f.Journal().RideEnded(RideEnd::Reset);
    }
    EXPECT_TRUE(f.Ui().soundNotice.Visible()) << "the refused end is told";
    refused = false;
    ride.Start();
    fx.loop.ProcessMessages();
    EXPECT_NE(f.Journal().Path(), first);
    EXPECT_FALSE(f.Ui().soundNotice.Visible()) << f.Ui().soundNotice.Caption();
    const JournalContents j = ReadJournal(first);
    EXPECT_EQ(j.passes, 6);
    EXPECT_TRUE(j.closed);
    EXPECT_EQ(j.skippedLines, 0);
}

INSTANTIATE_TEST_SUITE_P(RideJournal, RideJournalRefusedEnd, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ResetButton" : "Resume"); });

// With the ride stopped and no sound watched, the notice still comes and goes with the journal: the
// operator's numbers typed while the disk refuses them reach it once it takes them again.
TEST(RideJournalRefusedStopped, TheNoticeComesAndGoesWithTheJournal) {
    test::TempDataHome home;
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    bool refused = false;
    f.Journal().SetWriteFault([&] { return refused ? ENOSPC : 0; });
    ride.Start();
    PlayPass(ride, 1);
    ride.Stop();
    fx.loop.ProcessMessages();
    ASSERT_FALSE(f.Ui().captureWatch.Enabled());
    refused = true;
    ride.Type(0, 1, "77");
    fx.loop.ProcessMessages();
    EXPECT_TRUE(f.Ui().soundNotice.Visible());
    EXPECT_EQ(f.Ui().soundNotice.Caption().find(kJournalBehind), 0u) << f.Ui().soundNotice.Caption();
    EXPECT_TRUE(fx.dialogs.boxes.empty()) << "no box keeps the operator from typing";
    refused = false;
    ride.Type(0, 1, "78");
    fx.loop.ProcessMessages();
    EXPECT_FALSE(f.Ui().soundNotice.Visible()) << f.Ui().soundNotice.Caption();
    std::string text;
    ASSERT_EQ(JournalFile::ReadWhole(f.Journal().Path(), text), 0);
    EXPECT_NE(text.find(JournalEditLine(0, 1, "77") + JournalEditLine(0, 1, "78")), std::string::npos)
        << text;
}

// A disk that never takes the journal again costs a bounded amount of memory: beyond it the journal is
// given up, as the notice says, and the ride goes on.
TEST(RideJournalRefusedForever, KeepsNoMoreThanItsBoundAndSaysTheJournalStopped) {
    test::TempDataHome home;
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    f.Journal().SetWriteFault([] { return ENOSPC; });
    ride.Start();
    const std::string longText(64 * 1024, '7');
    std::size_t most = 0;
    for (int k = 0; k < 300; ++k) {
        f.Journal().PassLogEdited(0, 1, longText + std::to_string(k));
        most = std::max(most, f.Journal().UnwrittenBytes());
    }
    EXPECT_LE(most, RideJournal::kMaxUnwritten);
    fx.loop.ProcessMessages();
    EXPECT_NE(f.Ui().soundNotice.Caption().find("Журнал остановлен"), std::string::npos)
        << f.Ui().soundNotice.Caption();
    EXPECT_TRUE(fx.dialogs.boxes.empty());
    EXPECT_FALSE(ride.Pass().empty()) << "the timing goes on";
}

// A real file system that fills during the ride: a small tmpfs as the rides folder, filled with a file
// of other data until the disk is full, emptied again later.
class RideOnSmallDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root: this test runs as root only";
        fs::create_directories(home_.Rides());
        if (::mount("tmpfs", home_.Rides().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0700") !=
            0)
            GTEST_SKIP() << "tmpfs could not be mounted: " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(home_.Rides().c_str(), MNT_DETACH);
    }
    // Fills the disk to its last byte.
    void Fill() {
        std::ofstream filler(Filler(), std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    fs::path Filler() const { return home_.Rides() / "filler"; }

    test::TempDataHome home_;
    bool mounted_ = false;
};

TEST_F(RideOnSmallDisk, TheJournalCatchesUpAndTheRecordingKeepsItsTimingOnceSpaceReturns) {
    constexpr int kPasses = 48, kFullFrom = 10, kFullTo = 38;
    const auto status = InChild([&] {
        test::FormFixture fx;
        MainForm& f = *fx.form;
        test::RideDriver ride(fx);
        ride.Start();
        bool noticed = false;
        for (int k = 1; k <= kPasses; ++k) {
            if (k == kFullFrom) Fill();
            if (k == kFullTo + 1) fs::remove(Filler());
            PlayPass(ride, k);
            fx.loop.ProcessMessages();
            noticed = noticed || f.Ui().soundNotice.Visible();
        }
        // The recording's writer runs in real time: it finds the space on its next wake.
        for (int i = 0; i < 3000 && f.Journal().Recorder() && f.Journal().Recorder()->Losing(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ride.RunFor(std::chrono::milliseconds(1100));
        fx.loop.ProcessMessages();
        if (!noticed) return int{kNoNotice};
        if (f.Ui().soundNotice.Visible()) {
            std::fprintf(stderr, "the notice stays: %s\n", f.Ui().soundNotice.Caption().c_str());
            return int{kNoticeStays};
        }
        if (!fx.dialogs.boxes.empty()) return int{kBoxShown};
        // The recording finished as closing the window finishes it, so that the parent can read it
        // whole; the running ride's journal stays open for the restore.
        const std::uint64_t heard = static_cast<std::uint64_t>(f.Heard().RideSample());
        f.Journal().WindowClosing();
        std::ofstream(home_.Root() / "heard") << heard;
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child's verdict: " << WEXITSTATUS(status);
    const fs::path journal = OnlyJournal(home_.Rides());
    ASSERT_FALSE(journal.empty());

    // The recording holds the whole ride: its length is the ride's, so each sample keeps its time.
    std::uint64_t heard = 0;
    std::ifstream(home_.Root() / "heard") >> heard;
    SF_INFO info{};
    SNDFILE* file =
        sf_open(RecordingPath(home_.Rides(), journal.stem().string(), 1).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_GE(static_cast<std::uint64_t>(info.frames), heard);

    test::FormFixture fx;
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    ExpectPassesRestored(*fx.form, kPasses);
}

}  // namespace
}  // namespace korvane
