/*
 * Checks which rides are deleted to keep the rides folder within 50 rides and 2 GiB, and which
 * files go with them. The first suite hands lists built in memory to RidesToDelete, so large sizes
 * cost no disk space. The RidesOnDisk tests put journals and recordings in a temporary data home
 * and run ListRides, PruneRides and NewestJournal on them. RideClosed builds on that fixture and
 * varies the oldest ride's journal to see whether the ride may go. Stem ties them together: a
 * lower number is an older ride, so expected results can be given as numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "store/JournalFile.h"
#include "store/JournalFormat.h"
#include "store/RideRetention.h"
#include "store/RidesFolder.h"
#include "support/TempDataHome.h"

#include "support/CaseNames.h"
namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t MiB = std::uintmax_t{1} << 20;
constexpr std::uintmax_t GiB = std::uintmax_t{1} << 30;

// The stem of the k-th ride of a day, oldest first.
std::string Stem(int k) {
    // The padded fields make text order equal time order: k = 51 gives 2026-05-01_00-00-51 and k =
    // 3661 gives 2026-05-01_01-01-01.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2026-05-01_%02d-%02d-%02d", k / 3600, k / 60 % 60, k % 60);
    return buffer;
}

std::vector<RideEntry> Rides(int count, std::uintmax_t bytes) {
    std::vector<RideEntry> rides;
    for (int k = 0; k < count; ++k) rides.push_back({Stem(k), bytes, true, {}});
    return rides;
}

std::vector<std::string> Stems(std::initializer_list<int> ks) {
    std::vector<std::string> v;
    for (int k : ks) v.push_back(Stem(k));
    return v;
}

struct RetentionCase {
    const char* name;
    std::vector<RideEntry> rides;
    std::string open;
    std::vector<std::string> deleted;
};

// Takes the list by value and returns the altered copy, so calls nest to change two rides. k must
// be an index of the list.
std::vector<RideEntry> With(std::vector<RideEntry> rides, int k, std::uintmax_t bytes, bool closed) {
    rides[k].bytes = bytes;
    rides[k].closed = closed;
    return rides;
}

class Retention : public ::testing::TestWithParam<RetentionCase> {};

TEST_P(Retention, DeletesTheOldestClosedRides) {
    const RetentionCase& c = GetParam();
    // The listing comes in directory order, which is no order at all.
    std::vector<RideEntry> shuffled = c.rides;
    // The answer must come back oldest first whatever the input order. Four rides 0 1 2 3 are
    // passed as 1 2 3 0: reversed, then the first and the middle one swapped.
    std::reverse(shuffled.begin(), shuffled.end());
    if (shuffled.size() > 2) std::swap(shuffled[0], shuffled[shuffled.size() / 2]);
    EXPECT_EQ(RidesToDelete(shuffled, c.open), c.deleted);
}

// Both limits are inclusive: 50 rides and exactly 2 GiB stay. Sixty rides of 50 MiB make 3000 MiB;
// 40 of them fit in 2048, so 20 go, where the count alone would take 10. In
// SmallOldRidesGoBeforeTheBigNewOne the sizes are 100, 100, 1898 and 100 MiB: dropping ride 0
// leaves 2098, dropping ride 1 leaves 1998, and there it stops. Unclosed rides and the open one
// count towards the limits but are passed over, even if the folder then stays too large.
INSTANTIATE_TEST_SUITE_P(
    RideRetention, Retention,
    ::testing::Values(
        RetentionCase{"NoRides", {}, "", {}}, RetentionCase{"FiftyRidesStay", Rides(50, MiB), Stem(49), {}},
        RetentionCase{"TheFiftyFirstDeletesTheOldest", Rides(51, MiB), Stem(50), Stems({0})},
        RetentionCase{"FiftyThreeDeleteThree", Rides(53, MiB), Stem(52), Stems({0, 1, 2})},
        RetentionCase{"AnUnclosedRideStaysAndTheNextOldestGoes", With(Rides(51, MiB), 0, MiB, false),
                      Stem(50), Stems({1})},
        RetentionCase{"TheOpenRideStaysEvenWhenOldest", Rides(51, MiB), Stem(0), Stems({1})},
        RetentionCase{"ExactlyTwoGiBStay", Rides(2, GiB), Stem(1), {}},
        RetentionCase{"OneByteOverTwoGiBDeletesTheOldest", With(Rides(2, GiB), 1, GiB + 1, true), Stem(1),
                      Stems({0})},
        RetentionCase{"ThreeGiBInThreeRidesDeleteOne", Rides(3, GiB), Stem(2), Stems({0})},
        RetentionCase{"SizeLimitsBeforeCount", Rides(60, 50 * MiB), Stem(59),
                      Stems({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
        RetentionCase{"AHugeOpenRideLeavesOnlyItself", With(Rides(4, MiB), 3, 3 * GiB, true), Stem(3),
                      Stems({0, 1, 2})},
        RetentionCase{"SmallOldRidesGoBeforeTheBigNewOne",
                      With(Rides(4, 100 * MiB), 2, 2 * GiB - 150 * MiB, true), Stem(3), Stems({0, 1})},
        RetentionCase{
            "OnlyUnclosedRidesLeft", With(With(Rides(3, GiB), 0, GiB, false), 1, GiB, false), Stem(2), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RideRetention, SameSecondInSuffixOrderUnderTheCountLimit) {
    std::vector<RideEntry> rides{
        {Stem(0) + "_10", MiB, true, {}}, {Stem(0) + "_2", MiB, true, {}}, {Stem(0), MiB, true, {}}};
    // The third argument is the number of rides to keep. Suffixes compare as numbers, the bare
    // stem first: none, _2, _10. Compared as text, _10 would come before _2 and the newest ride
    // would be lost.
    EXPECT_EQ(RidesToDelete(rides, "", 1), (std::vector<std::string>{Stem(0), Stem(0) + "_2"}));
}

class RidesOnDisk : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(home_.Rides()); }

    void File(const std::string& name, std::uintmax_t bytes, const std::string& text = "") {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before its size is changed. With bytes at 0 the file keeps the length of its text.
        std::ofstream(home_.Rides() / name, std::ios::binary) << text;
        // Sparse: the size counts, the disk does not fill.
        if (bytes > text.size()) fs::resize_file(home_.Rides() / name, bytes);
    }
    void Journal(const std::string& stem, bool closed) {
        std::string text = JournalHeaderLine("2026-05-01 00:00:00") + JournalEditLine(0, 1, "5");
        if (closed) text += JournalClosedLine("reset", "2026-05-01 01:00:00");
        File(stem + ".journal", 0, text);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home_.Rides()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDataHome home_;
};

TEST_F(RidesOnDisk, ListsEachRideWithAllItsFiles) {
    Journal(Stem(1), true);
    File(Stem(1) + ".flac", 1000);
    File(Stem(1) + ".part2.flac", 500);
    Journal(Stem(2), false);
    File(Stem(3) + ".flac", 70);        // a recording whose journal is gone
    File(Stem(4) + ".journal", 0, "");  // a journal cut before its header
    File("notes.txt", 10);
    File("2026-bad.journal", 10);
    File(Stem(5) + ".backup.flac", 10);
    const auto rides = ListRides(home_.Rides());
    // Four stems count as rides. notes.txt, the malformed date and the .backup.flac suffix belong
    // to none, so stem 5 is not listed.
    ASSERT_EQ(rides.size(), 4u);
    EXPECT_EQ(rides[0].stem, Stem(1));
    EXPECT_EQ(rides[0].files,
              (std::vector<std::string>{Stem(1) + ".flac", Stem(1) + ".journal", Stem(1) + ".part2.flac"}));
    EXPECT_EQ(rides[0].bytes, 1500 + fs::file_size(home_.Rides() / (Stem(1) + ".journal")));
    EXPECT_TRUE(rides[0].closed);
    EXPECT_EQ(rides[1].stem, Stem(2));
    EXPECT_FALSE(rides[1].closed);
    EXPECT_EQ(rides[2].stem, Stem(3));
    EXPECT_TRUE(rides[2].closed);
    // Nothing in it says that the ride ended: it is left alone.
    EXPECT_EQ(rides[3].stem, Stem(4));
    EXPECT_FALSE(rides[3].closed);
}

TEST_F(RidesOnDisk, PruningDeletesWholeRidesAndNothingElse) {
    // 52 rides of 45 MiB: the size limit keeps 45 of them, the unclosed third oldest among them.
    for (int k = 0; k < 52; ++k) {
        Journal(Stem(k), k != 2);
        File(Stem(k) + ".flac", 40 * MiB);
        File(Stem(k) + ".part2.flac", 5 * MiB);
    }
    File("notes.txt", 10);
    const auto deleted = PruneRides(home_.Rides(), Stem(51));
    // 45 rides of 45 MiB make 2025 MiB and a 46th would pass 2048, so 7 of the 52 go. Ride 2 is
    // passed over and ride 7 goes in its place.
    EXPECT_EQ(deleted, Stems({0, 1, 3, 4, 5, 6, 7}));
    const auto names = Names();
    EXPECT_EQ(names.size(), (52u - 7u) * 3u + 1u);
    for (int k : {0, 1, 3, 7})
        for (const char* ext : {".journal", ".flac", ".part2.flac"})
            EXPECT_FALSE(fs::exists(home_.Rides() / (Stem(k) + ext))) << Stem(k) << ext;
    EXPECT_TRUE(fs::exists(home_.Rides() / (Stem(2) + ".flac")));
    EXPECT_TRUE(fs::exists(home_.Rides() / (Stem(8) + ".journal")));
    EXPECT_TRUE(fs::exists(home_.Rides() / "notes.txt"));
}

TEST_F(RidesOnDisk, TheNewestJournalIsTheLastStarted) {
    Journal(Stem(7), true);
    Journal(Stem(7) + "_2", false);
    Journal(Stem(7) + "_10", false);
    Journal(Stem(3), false);
    File("9999-99-99.journal", 0, "x");
    // 9999-99-99.journal would sort last by name, but that name is no ride's stem, so it is passed
    // over.
    EXPECT_EQ(NewestJournal(home_.Rides()), home_.Rides() / (Stem(7) + "_10.journal"));
    EXPECT_EQ(NewestJournal(home_.Root() / "nowhere"), std::nullopt);
}

struct ClosedCase {
    const char* name;
    // The journal's text (nothing: a link planted at its name, to a closed journal).
    std::optional<std::string> text;
    // Whether pruning may delete the ride. It is false for a held journal even though its text is
    // closed.
    bool closed;
    // Another window holds the journal open.
    bool held = false;
};

std::string ClosedRide() {
    return JournalHeaderLine("2026-05-01 00:00:00") + JournalEditLine(0, 1, "5") +
           JournalClosedLine("reset", "2026-05-01 01:00:00");
}

class RideClosed : public RidesOnDisk, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(RideClosed, OnlyAJournalReadWholeAsClosedMayBeDeletedWithItsRecording) {
    const ClosedCase& c = GetParam();
    // 51 closed rides: the oldest one goes, unless it is the one under test and not closed.
    for (int k = 1; k <= 50; ++k) {
        Journal(Stem(k), true);
        File(Stem(k) + ".flac", 10);
    }
    if (c.text) {
        File(Stem(0) + ".journal", 0, *c.text);
    } else {
        File("elsewhere.journal", 0, ClosedRide());
        fs::create_symlink(home_.Rides() / "elsewhere.journal", home_.Rides() / (Stem(0) + ".journal"));
    }
    File(Stem(0) + ".flac", 10);
    // Stays open until the test ends, so the journal is held while PruneRides runs.
    JournalFile holder;
    if (c.held) {
        ASSERT_EQ(holder.Open(home_.Rides() / (Stem(0) + ".journal")), 0);
    }
    const auto deleted = PruneRides(home_.Rides(), Stem(50));
    // Ride 50 is the open one and the files are tiny, so just the count limit acts: there is one
    // ride too many. If ride 0 may not go, ride 1 goes instead.
    EXPECT_EQ(deleted, c.closed ? Stems({0}) : Stems({1}));
    EXPECT_EQ(fs::exists(home_.Rides() / (Stem(0) + ".flac")), !c.closed);
    EXPECT_TRUE(fs::exists(home_.Rides() / "elsewhere.journal") || c.text);
}

const std::string kClosed = ClosedRide();

// The first damaged header has its second byte replaced, the other its fifteenth. A closing line
// is not enough by itself: an unreadable line before it, or text after it, keeps the ride.
INSTANTIATE_TEST_SUITE_P(
    RideRetention, RideClosed,
    ::testing::Values(
        ClosedCase{"ClosedAndWhole", kClosed, true},
        ClosedCase{"HeaderDamagedByOneByte", "k" + kClosed.substr(1).replace(0, 1, "p"), false},
        ClosedCase{"UnfinishedWithADamagedHeader",
                   "korvane-journaL" + JournalHeaderLine("x").substr(15) + JournalEditLine(0, 1, "5"), false},
        ClosedCase{"ClosedWithAGarbledLine",
                   JournalHeaderLine("x") + "pass\t1\tgarbled\n" + JournalClosedLine("reset", "y"), false},
        ClosedCase{"ClosedThenALineCutShort", kClosed + "edit\t0\t1", false},
        ClosedCase{"ClosedThenMore", kClosed + JournalEditLine(0, 2, "6"), false},
        ClosedCase{"Empty", "", false}, ClosedCase{"ClosedButHeldByAnotherWindow", kClosed, false, true},
        ClosedCase{"ALinkToAClosedJournal", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
