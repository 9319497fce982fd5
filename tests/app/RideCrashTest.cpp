/*
 * Kills or starves a ride in a forked child and checks in the parent what its journal and sound
 * recording still hold. The child shares the parent's temporary data home, and its pass numbers
 * and clock times are computed from the pass index, so the parent can work out the expected rows
 * without any channel between the two. The crash tests end the child with SIGKILL, while the
 * disk-full tests cap its file size and have it report through its exit code. The parent must wait
 * for the child before it restores, as the journal may still grow until then.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/JournalFormat.h"
#include "app/RideDriver.h"
#include "app/RideRecorder.h"
#include "app/RideRestore.h"
#include "app/RidesFolder.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The number the operator gives the k-th pass, and that pass's clock, so that the parent can tell
// what the child wrote.
std::string NumberOf(int k) {
    // Gives 1 to 97 without a repeat over 97 passes in a row, since 3 and 97 share no factor. Pass
    // 1 gets 4, pass 7 gets 22 and pass 60 gets 84, so a row restored one place off shows up.
    return std::to_string(k * 3 % 97 + 1);
}
void ClockOfPass(test::RideDriver& ride, int k) {
    ride.ClockAt(k * 2 + 1, k % 64);
}

// Runs `child` in a child process; returns its wait status. The child never returns into the test.
template <class Child>
int InChild(Child child) {
    // The child's return value becomes its exit code. It leaves through _exit, which skips the
    // exit handlers and buffered output copied from the parent. A GoogleTest failure inside the
    // child would not reach the parent, so the lambdas report by code or by signal.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int code = child();
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The values run from -15000 to 14999 and so fit 16 bits. The seed shifts the pattern, so a lost
// or swapped block is noticed: sample 2 of seed 1 is 7919 + 262 - 15000 = -6819.
std::vector<std::int16_t> Samples(std::size_t n, int seed) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::int16_t>((seed * 7919 + static_cast<int>(i) * 131) % 30000 - 15000);
    return v;
}

// An empty path means there is no journal yet. The polling test relies on that, as it may look
// before the child has made one.
fs::path OnlyJournal(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".journal") return e.path();
    return {};
}

// Expects passes 1 to `passes` to fill the rows from 1 on without a gap, and the ride to stand
// stopped. The row count is the header, the passes and four spare rows.
void ExpectPassesRestored(TForm1& f, int passes) {
    EXPECT_EQ(f.RS.PassRow, passes + 1);
    EXPECT_EQ(f.StringGrid1.RowCount(), passes + 5);
    EXPECT_EQ(f.RS.Paused, 1);
    for (int k = 1; k <= passes; ++k) {
        // The expected time comes from a scratch form set to the same clock, so it is built from
        // the form's own captions instead of a second formatter in the test.
        test::FormFixture scratch;
        scratch.form->RS.RideMinutes = 60;
        test::RideDriver ride(*scratch.form);
        ClockOfPass(ride, k);
        EXPECT_EQ(f.StringGrid1.Cell(1, k), scratch.form->Label1.Caption() + scratch.form->Label15.Caption())
            << k;
        EXPECT_EQ(f.StringGrid1.Cell(0, k), NumberOf(k)) << k;
    }
    // The row after the last pass must be empty: a restore must not invent or duplicate one.
    EXPECT_EQ(f.StringGrid1.Cell(1, passes + 1), "");
}

class RideCrash : public ::testing::TestWithParam<int> {
  protected:
    test::TempDataHome home_;
};

TEST_P(RideCrash, AKilledRideComesBackWhole) {
    const int passes = GetParam();
    const auto status = InChild([&] {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        for (int k = 1; k <= passes; ++k) {
            ride.Type(0, k, NumberOf(k));
            ClockOfPass(ride, k);
            ride.Pass(k * 22050);
            fx.form->Journal.Recorded(Samples(2205, k));
        }
        ::raise(SIGKILL);
        return 1;
    });
    // Checks for this very signal, so a child that crashed early or reached its return cannot pass
    // for a killed one.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    ASSERT_TRUE(OfferRestore(*fx.form));
    ExpectPassesRestored(*fx.form, passes);
}

INSTANTIATE_TEST_SUITE_P(RideJournal, RideCrash, ::testing::Values(1, 7, 60),
                         [](const auto& info) { return std::to_string(info.param) + "Passes"; });

// Here the child never stops by itself, and the kill can fall anywhere, even within a line being
// written. The tests above kill between two steps.
TEST(RideJournalCrash, KilledFromOutsideInTheMiddleOfARideEveryWrittenPassComesBack) {
    test::TempDataHome home;
    const pid_t pid = ::fork();
    if (pid == 0) {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        for (int k = 1;; ++k) {
            ride.Type(0, k, NumberOf(k));
            ClockOfPass(ride, k);
            ride.Pass(k * 22050);
        }
    }
    // Kill it once it has written a good number of passes, wherever it stands then.
    int seen = 0;
    // Looks about once a millisecond, up to 20000 times, so a child that writes nothing makes the
    // test fail instead of hang.
    for (int i = 0; i < 20000 && seen < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The directory iterator throws on a folder that does not exist, and the child makes it
        // only once its ride starts.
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

    // Read again after the child is gone: it kept writing between the last look and the kill, so
    // there may be more passes than were seen. The restore is held to this final count.
    const JournalContents j = ReadJournal(OnlyJournal(home.Rides()));
    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    ASSERT_TRUE(OfferRestore(*fx.form));
    ASSERT_GE(j.passes, seen);
    ExpectPassesRestored(*fx.form, j.passes);
}

TEST(RideJournalCrash, TheRecordingOfAKilledRideReadsBackUpToItsLastBlock) {
    test::TempDataHome home;
    std::size_t pushed = 0;
    const auto status = InChild([&] {
        test::FormFixture fx;
        test::RideDriver ride(*fx.form);
        ride.Start();
        // Pushes 100 blocks of 2205 samples, 220500 in all. The seed is the block's index, from
        // which the parent rebuilds the same sound.
        for (int b = 0; b < 100; ++b) fx.form->Journal.Recorded(Samples(2205, b));
        // Let the writer catch up, then die without finishing the file.
        const RideRecorder* r = fx.form->Journal.Recorder();
        while (r->SamplesWritten() < 100u * 2205) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::raise(SIGKILL);
        return 1;
    });
    // The child works on its own copy of memory, so the parent has to set the count itself.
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
    // Rebuilds the whole sound and cuts it to what was read. A missing tail is allowed within the
    // limit above, but a gap or a wrong sample before it is not.
    for (int b = 0; b < 100; ++b) {
        const auto s = Samples(2205, b);
        want.insert(want.end(), s.begin(), s.end());
    }
    want.resize(got.size());
    EXPECT_EQ(got, want);
}

// The child's verdict, for the parent: 0 when all went as expected.
enum ChildResult { kOk = 0, kPassLost = 10, kMessages = 11, kWrongMessage = 12 };

// With SIGXFSZ ignored, a write beyond the limit fails with an error instead of ending the
// process. The limit is set in the child alone, so the parent can restore and journal freely
// afterwards.
TEST(RideJournalDiskFull, AJournalThatCannotBeWrittenNeverStopsTheTiming) {
    test::TempDataHome home;
    const auto status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        test::FormFixture fx;
        TForm1& f = *fx.form;
        test::RideDriver ride(f);
        // Room for the start and a few passes, no more.
        rlimit limit{3000, 3000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ride.Start();
        for (int k = 1; k <= 100; ++k) {
            ride.Type(0, k, NumberOf(k));
            ClockOfPass(ride, k);
            // The pass must reach the grid with its time and number whether or not its journal
            // line could be written.
            const std::string text = ride.Pass(k * 22050);
            if (f.StringGrid1.Cell(1, k) != text || f.StringGrid1.Cell(0, k) != NumberOf(k))
                return int{kPassLost};
        }
        // Pending messages are run before the boxes are counted. Exactly one box is expected,
        // although many passes follow the first failed write.
        fx.loop.ProcessMessages();
        if (fx.dialogs.boxes.size() != 1) return int{kMessages};
        const std::string want = "Не удалось записать журнал заезда «" + f.Journal.Path().string() +
                                 "»: файл слишком велик. Хронометраж продолжается без журнала.";
        if (fx.dialogs.boxes[0].kind != "error" || fx.dialogs.boxes[0].text != want)
            return int{kWrongMessage};
        return int{kOk};
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), kOk);

    // What did reach the disk is whole lines, and restores.
    const fs::path journal = OnlyJournal(home.Rides());
    const JournalContents j = ReadJournal(journal);
    // Equal sizes mean that no half line is left at the end. The pass count below lies strictly
    // between 0 and 100, which proves that the limit was hit during the ride.
    EXPECT_EQ(j.completeBytes, fs::file_size(journal));
    EXPECT_GT(j.passes, 0);
    EXPECT_LT(j.passes, 100);
    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    ASSERT_TRUE(OfferRestore(*fx.form));
    EXPECT_EQ(fx.form->RS.PassRow, j.passes + 1);
}

TEST(RideJournalDiskFull, ARecordingThatFillsTheDiskStopsAloneWithAMessage) {
    test::TempDataHome home;
    const auto status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        test::FormFixture fx;
        TForm1& f = *fx.form;
        test::RideDriver ride(f);
        // The limit applies to each file by itself. The 40 passes leave the journal well below it,
        // while 882000 samples of 16-bit noise go far beyond.
        rlimit limit{200000, 200000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ride.Start();
        // Noise does not compress: the recording reaches the limit within a few seconds of sound.
        std::uint32_t x = 12345;
        for (int k = 1; k <= 40; ++k) {
            // Ten buffers of 2205 samples make the 22050 by which each pass position advances.
            for (int b = 0; b < 10; ++b) {
                std::vector<std::int16_t> buffer(2205);
                for (auto& s : buffer) {
                    x = x * 1664525u + 1013904223u;
                    s = static_cast<std::int16_t>(x >> 16);
                }
                f.Journal.Recorded(buffer);
            }
            ride.Type(0, k, NumberOf(k));
            ClockOfPass(ride, k);
            const std::string text = ride.Pass(k * 22050);
            if (f.StringGrid1.Cell(1, k) != text) return int{kPassLost};
            // Give the writer its time, as real time would.
            if (f.Journal.Recorder() != nullptr) {
                const RideRecorder* r = f.Journal.Recorder();
                // Waits until this pass's sound is written or the recorder reports its problem,
                // for at most 2000 rounds. Without the bound, a writer that had stopped could hold
                // the test forever.
                for (int i = 0; i < 2000 && !r->HasProblem() && r->SamplesWritten() < k * 22050u; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        fx.loop.ProcessMessages();
        if (fx.dialogs.boxes.size() != 1) return int{kMessages};
        if (fx.dialogs.boxes[0].text !=
            "Запись звука заезда остановлена: файл слишком велик. Хронометраж продолжается.") {
            std::fprintf(stderr, "%s\n", fx.dialogs.boxes[0].text.c_str());
            return int{kWrongMessage};
        }
        return int{kOk};
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), kOk);
    test::FormFixture fx;
    fx.dialogs.answerYes = true;
    ASSERT_TRUE(OfferRestore(*fx.form));
    // All 40 passes must come back, because the recording's failure must not close or cut the
    // journal.
    ExpectPassesRestored(*fx.form, 40);
}

}  // namespace
}  // namespace korvane
