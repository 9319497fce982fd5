// A file reported saved is on the disk: every refusal of the calls that put it there (the sync of the
// file and of its folder, the close) is a failure the program reports. The system's calls meet the
// faults of support/FileCallFaults.cpp, which this executable alone links.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/RideDriver.h"
#include "io/AtomicFile.h"
#include "store/JournalFormat.h"
#include "store/RideRecorder.h"
#include "store/RideRetention.h"
#include "store/RidesFolder.h"
#include "support/FileCallFaults.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SaveFaultCase {
    const char* name;
    test::FileCall call;
    int nth;
    // Whether the target holds the new contents when the fault is met (after the rename).
    bool replaced;
    // A target with a second name, which is written in place; the suffix of the descriptor to fail.
    bool linked = false;
    const char* suffix = nullptr;
};

void PrintTo(const SaveFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFault : public ::testing::TestWithParam<SaveFaultCase> {
  protected:
    void TearDown() override { test::Disarm(); }
    test::TempDataHome home_;
};

TEST_P(SaveFault, IsReportedAsAFailedWrite) {
    const SaveFaultCase& c = GetParam();
    const fs::path folder = home_.Root() / "saved";
    fs::create_directories(folder);
    const fs::path target = folder / "race.txt";
    std::ofstream(target) << "old";
    if (c.linked) fs::create_hard_link(target, home_.Root() / "other-name.txt");
    const std::string suffix = c.suffix ? c.suffix : c.call == test::FileCall::FolderSync ? "/saved" : ".tmp";
    test::ArmFault(c.call, suffix, EIO, c.nth);
    try {
        WriteFileAtomically(target, "new");
        ADD_FAILURE() << "reported saved";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.Code(), EIO);
    }
    EXPECT_TRUE(test::FaultMet());
    EXPECT_EQ(ReadAll(target), c.replaced ? "new" : "old");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    AtomicFile, SaveFault,
    ::testing::Values(
        SaveFaultCase{"TheFilesSync", test::FileCall::FileSync, 1, false},
        SaveFaultCase{"TheFilesClose", test::FileCall::Close, 1, false},
        SaveFaultCase{"TheFoldersSyncBeforeTheRename", test::FileCall::FolderSync, 1, false},
        SaveFaultCase{"TheFoldersSyncAfterTheRename", test::FileCall::FolderSync, 2, true},
        SaveFaultCase{"TheSyncOfAFileWrittenInPlace", test::FileCall::FileSync, 1, true, true, "race.txt"},
        SaveFaultCase{"TheCloseOfAFileWrittenInPlace", test::FileCall::Close, 1, true, true, "race.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// The operator saves the text file and the disk refuses to sync it: the window says so, never that it
// was saved.
TEST(SavedFile, ARefusedSyncIsToldInsteadOfSuccess) {
    test::TempDataHome home;
    test::FormFixture fx;
    fx.form->Exports().SetWorker(std::make_unique<InlineExportWorker>());
    fx.form->Laps().SetCell(0, 1, "12");
    fx.form->Laps().SetCell(1, 1, "00:01:05:32");
    test::TempDir dir;
    test::ArmFault(test::FileCall::FileSync, ".tmp", EIO);
    fx.dialogs.saveAnswers.push_back(dir.Path("race"));
    fx.loop.Dispatch([&] { fx.form->Ui().saveTextButton.Click(); });
    fx.loop.ProcessMessages();
    test::Disarm();
    ASSERT_FALSE(fx.dialogs.boxes.empty());
    EXPECT_EQ(fx.dialogs.boxes.back().kind, "error") << fx.dialogs.boxes.back().text;
    EXPECT_NE(fx.dialogs.boxes.back().text, "Успешно сохранено!");
}

// A recording whose last bytes the disk does not confirm is reported, not left for a whole file.
class RecordingFault : public ::testing::TestWithParam<test::FileCall> {
  protected:
    void TearDown() override { test::Disarm(); }
    test::TempDataHome home_;
};

TEST_P(RecordingFault, IsReportedWhenTheRecordingIsFinished) {
    RideRecorder recorder;
    ASSERT_TRUE(recorder.Open(home_.Root() / "ride.flac"));
    recorder.Push(std::vector<std::int16_t>(5000, 300));
    test::ArmFault(GetParam(), "ride.flac", EIO);
    recorder.Close();
    EXPECT_TRUE(test::FaultMet());
    const auto problem = recorder.TakeProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("Запись звука заезда остановлена"), std::string::npos) << *problem;
}

INSTANTIATE_TEST_SUITE_P(RideRecorder, RecordingFault,
                         ::testing::Values(test::FileCall::FileSync, test::FileCall::Close),
                         [](const auto& info) {
                             return std::string(info.param == test::FileCall::Close ? "Close" : "Sync");
                         });

// The window closes while the Stop's recording is still being written to a slow disk: the file is
// whole and on the disk before the close returns.
TEST(SavedFile, TheWindowsCloseFinishesTheRecordingsFirst) {
    test::TempDataHome home;
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::RideDriver ride(fx);
    ride.Start();
    const fs::path recording = f.Journal().Recorder()->Path();
    f.Journal().Recorded(std::vector<std::int16_t>(22050, 500));
    test::SlowSync(".flac", 300);
    test::TakeSynced();
    ride.Stop();
    f.Journal().WindowClosing();
    const std::vector<std::string> synced = test::TakeSynced();
    test::SlowSync("", 0);
    EXPECT_NE(std::find(synced.begin(), synced.end(), recording.string()), synced.end());
    SF_INFO info{};
    SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    EXPECT_GE(info.frames, 22050);
}

// Pruning old rides removes the recordings before the journal that tells what they were: a pruning
// cut short leaves a journal, never recordings of no known ride.
TEST(SavedFile, PruningRemovesTheRecordingsBeforeTheirJournal) {
    test::TempDataHome home;
    fs::create_directories(home.Rides());
    const auto stem = [](int k) {
        return "2026-05-01_00-00-" + std::string(k < 10 ? "0" : "") + std::to_string(k);
    };
    for (int k = 0; k < 52; ++k) {
        std::ofstream(JournalPath(home.Rides(), stem(k)))
            << JournalHeaderLine("2026-05-01 00:00:00") << JournalClosedLine("reset", "2026-05-01 01:00:00");
        for (int part = 1; part <= 2; ++part)
            std::ofstream(RecordingPath(home.Rides(), stem(k), part)) << "x";
    }
    test::TakeRemoved();
    const auto deleted = PruneRides(home.Rides(), stem(51));
    const std::vector<std::string> removed = test::TakeRemoved();
    ASSERT_EQ(deleted.size(), 2u);
    for (const std::string& ride : deleted) {
        std::vector<std::string> order;
        for (const std::string& path : removed)
            if (fs::path(path).filename().string().starts_with(ride)) order.push_back(path);
        ASSERT_EQ(order.size(), 3u) << ride;
        EXPECT_EQ(order.back(), JournalPath(home.Rides(), ride).string()) << ride;
    }
}

}  // namespace
}  // namespace korvane
