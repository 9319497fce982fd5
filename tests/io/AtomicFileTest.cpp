/*
 * Runs WriteFileAtomically, TemporaryPathFor and RemoveStaleTemporaries on real files and checks
 * bytes, permission bits, inode numbers and the names left in the folder. The fixture supplies an
 * empty working directory, so tests use bare relative names. Two parameterized suites carry tables
 * of cases: one plants something under the target's name and expects it to be replaced, rewritten
 * in place or refused, the other plants one leftover and expects it removed or kept. The inode
 * number tells a replaced file from a rewritten one, since bytes and mode can be equal in both.
 * Cases that need root or a second group skip themselves where those are lacking.
 */
#include "io/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "support/CaseNames.h"
#include "support/FolderSnapshot.h"
#include "support/OrdinaryPermissions.h"
#include "support/TempWorkingDir.h"
#include "ui/Error.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Lists hidden names too, so a temporary file left behind shows up in the comparison. Subfolders
// are not entered, and the set makes the order of the directory irrelevant.
std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

class AtomicFile : public ::testing::Test {
  protected:
    // Must outlive the test body and TearDown, because relative paths are resolved against it.
    test::TempWorkingDir dir;
};

TEST_F(AtomicFile, CreatesTheFileWithNothingLeftBeside) {
    // The length 6 is needed: without it the string would end at the zero byte after four
    // characters. The bytes a, CR, LF, b, 0, c must arrive with no line ending converted.
    WriteFileAtomically("out.txt", std::string("a\r\nb\0c", 6));
    EXPECT_EQ(ReadBytes("out.txt"), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, ReplacesAFileAndKeepsItsPermissions) {
    // Longer than the new contents, so a write over the old bytes without truncation would leave a
    // tail.
    WriteBytes("out.txt", "old contents, longer than the new");
    // This is 0640, which differs from the 0644 a new file gets under a umask of 022, so a mode
    // that was not carried over is noticed.
    fs::permissions("out.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomically("./out.txt", "new");
    EXPECT_EQ(ReadBytes("out.txt"), "new");
    EXPECT_EQ(fs::status("out.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

// A rename cannot cross file systems, so the temporary file has to be a neighbour of its target. A
// bare name must give "." as the folder, not an empty path.
TEST_F(AtomicFile, TheTemporaryFileSitsInTheTargetsFolder) {
    fs::create_directory("sub");
    EXPECT_EQ(TemporaryPathFor("sub/out.txt").parent_path(), fs::path("sub"));
    EXPECT_EQ(TemporaryPathFor("out.txt").parent_path(), fs::path("."));
    WriteFileAtomically("sub/out.txt", "x");
    EXPECT_EQ(ReadBytes("sub/out.txt"), "x");
    EXPECT_EQ(Entries("sub"), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, OverwritesALeftoverTemporaryFile) {
    // Relies on TemporaryPathFor giving the same path at each call in one process, so that the
    // next write meets this very file.
    WriteBytes(TemporaryPathFor("out.txt"), "left by a crash");
    WriteFileAtomically("out.txt", "new");
    EXPECT_EQ(ReadBytes("out.txt"), "new");
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

// Compares the whole message, in which the path stands as the caller spelled it: "./out.txt" keeps
// its "./". An exception of a type other than Error is not caught here and fails the test by
// itself.
void ExpectFailure(const fs::path& path, const std::string& message) {
    try {
        WriteFileAtomically(path, "new");
        ADD_FAILURE() << "no error for " << path;
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST_F(AtomicFile, AMissingFolderFails) {
    ExpectFailure("nowhere/out.txt", "Unable to write to nowhere/out.txt");
}

TEST_F(AtomicFile, AFolderUnderTheTargetNameStaysAndNothingIsLeft) {
    fs::create_directory("out.txt");
    // Makes the folder non-empty, so its survival can be checked by its contents as well as by its
    // name. The last check also shows that the temporary file was cleared away after the failure.
    WriteBytes("out.txt/inside", "kept");
    ExpectFailure("./out.txt", "Unable to write to ./out.txt");
    EXPECT_EQ(ReadBytes("out.txt/inside"), "kept");
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, ABlockedTemporaryNameLeavesTheTargetAsItWas) {
    WriteBytes("out.txt", "old");
    // A folder cannot be opened for writing, so the write fails before the target is touched. The
    // folder itself must survive the cleaning up after that failure.
    fs::create_directory(TemporaryPathFor("out.txt"));
    ExpectFailure("out.txt", "Unable to write to out.txt");
    EXPECT_EQ(ReadBytes("out.txt"), "old");
    EXPECT_TRUE(fs::is_directory(TemporaryPathFor("out.txt")));
}

TEST_F(AtomicFile, ALinkUnderTheTemporaryNameIsNotFollowed) {
    WriteBytes("victim.txt", "untouched");
    // If the temporary file were opened through this link, "new" would land in victim.txt. The
    // final listing has two names, so the link must be gone as well.
    fs::create_symlink("victim.txt", TemporaryPathFor("out.txt"));
    WriteFileAtomically("out.txt", "new");
    EXPECT_EQ(ReadBytes("victim.txt"), "untouched");
    EXPECT_EQ(ReadBytes("out.txt"), "new");
    EXPECT_EQ(Entries("."), (std::set<std::string>{"out.txt", "victim.txt"}));
}

TEST_F(AtomicFile, ARemovedWorkingDirectoryFails) {
    // The folder is still empty, which fs::remove requires. Afterwards the process stands in a
    // folder without a name, where no file can be created.
    fs::remove(fs::current_path());
    ExpectFailure("out.txt", "Unable to write to out.txt");
}

// The mode is set after the bytes: a read-only mode would block the writing, the umask would trim
// a mode given at creation, and writing can clear set-id bits. A failed ASSERT leaves only this
// helper, not the test that called it.
void Plant(const fs::path& path, const std::string& bytes, mode_t mode) {
    WriteBytes(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Uses lstat, so a link gives its own number and not its target's. Nothing under the name gives 0,
// which lets a newly created file count as different from what was there before.
ino_t Inode(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What becomes of the file under the target's name.
enum class Outcome {
    Replaced,  // a new file took its place
    InPlace,   // the same file, rewritten
    Refused,   // the write failed and nothing changed
};

// One row of the table: what to plant, the rights to write with, and what must be found
// afterwards.
struct PlantedCase {
    const char* name;
    std::function<void()> plant;  // plants box/out.txt and what lies around it
    // Root's overrides off: a folder that takes no new files must refuse root too.
    bool ordinaryPermissions;
    Outcome outcome;
    // Maps a name to its contents and octal mode, as in "new 0640". It stays empty for refusals,
    // which are compared with the snapshot taken before the write.
    std::map<std::string, std::string> after;  // the box's snapshot afterwards
    // Stays 0 for writes that succeed, so the same comparison also catches an unexpected failure.
    int error = 0;                             // the error code of a refusal
};

class PlantedTarget : public AtomicFile, public ::testing::WithParamInterface<PlantedCase> {
  protected:
    void SetUp() override {
        // Fixes the mode of new files whatever umask the tests are started with: 0666 without 022
        // is 0644, as the first case expects.
        previousMask = ::umask(022);
        fs::create_directory("box");
    }
    // Runs even when an assertion ended the test early. The umask belongs to the whole process and
    // would leak into later tests, and a box left at 0555 would let none of its entries be
    // deleted.
    void TearDown() override {
        ::umask(previousMask);
        ::chmod("box", 0755);
    }
    mode_t previousMask = 0;
};

TEST_P(PlantedTarget, GetsOnlyThePermissionsItHadAndNoLinkIsFollowed) {
    const PlantedCase& c = GetParam();
    c.plant();
    // Both records are taken after planting and before the write, so they describe exactly what
    // the write found.
    const ino_t before = Inode("box/out.txt");
    const auto snapshot = test::FolderSnapshot("box");
    int error = 0;
    {
        // Lives only for this block, so the chmod and the snapshots below come after it has ended.
        // It stays empty for cases that do not ask for it.
        std::optional<test::OrdinaryPermissions> ordinary;
        if (c.ordinaryPermissions) ordinary.emplace();
        try {
            WriteFileAtomically("box/out.txt", "new");
        } catch (const FileWriteError& e) {
            error = e.Code();
        }
    }
    ::chmod("box", 0755);
    EXPECT_EQ(error, c.error) << WriteFailureReason(error);
    switch (c.outcome) {
        case Outcome::Refused:
            // Compares the whole box, so a stray temporary file counts as a failure just like a
            // changed target.
            EXPECT_EQ(test::FolderSnapshot("box"), snapshot);
            break;
        case Outcome::InPlace:
            EXPECT_EQ(Inode("box/out.txt"), before);
            EXPECT_EQ(test::FolderSnapshot("box"), c.after);
            break;
        case Outcome::Replaced:
            EXPECT_NE(Inode("box/out.txt"), before);
            EXPECT_EQ(test::FolderSnapshot("box"), c.after);
            break;
    }
}

// Without write permission on the folder no name can be added, renamed or removed, while an
// existing file can still be opened for writing by its own mode. It comes last in each plant
// function, since nothing can be planted after it.
void LockBox() {
    ASSERT_EQ(::chmod("box", 0555), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AtomicFile, PlantedTarget,
    ::testing::Values(
        PlantedCase{"NewFileTakesTheUmask", [] {}, false, Outcome::Replaced, {{"out.txt", "new 0644"}}},
        PlantedCase{"OrdinaryFileKeepsItsMode",
                    [] { Plant("box/out.txt", "old contents", 0640); },
                    false,
                    Outcome::Replaced,
                    {{"out.txt", "new 0640"}}},
        PlantedCase{"SetUidBitIsNeverCopied",
                    [] {
                        // The literal is split because a hex escape takes in each hex digit that
                        // follows: the E of ELF would become part of \x7f.
                        Plant("box/out.txt",
                              "\x7f"
                              "ELF a program",
                              04755);
                    },
                    false,
                    Outcome::Replaced,
                    {{"out.txt", "new 0755"}}},
        PlantedCase{"SetGidAndStickyBitsAreNeverCopied",
                    [] { Plant("box/out.txt", "old", 03664); },
                    false,
                    Outcome::Replaced,
                    {{"out.txt", "new 0664"}}},
        PlantedCase{"LinkToAFileIsRefused",
                    [] {
                        Plant("box/victim.txt", "someone else's", 0644);
                        // A relative link is resolved from the folder it lies in, so this one
                        // points to box/victim.txt.
                        fs::create_symlink("victim.txt", "box/out.txt");
                    },
                    false,
                    Outcome::Refused,
                    {},
                    ELOOP},
        PlantedCase{"LinkToASetUidProgramIsRefused",
                    [] {
                        Plant("box/program",
                              "\x7f"
                              "ELF",
                              04755);
                        // An absolute link, where the case above has a relative one; both must be
                        // refused.
                        fs::create_symlink(fs::absolute("box/program"), "box/out.txt");
                    },
                    false,
                    Outcome::Refused,
                    {},
                    ELOOP},
        PlantedCase{"DanglingLinkIsRefusedAndCreatesNothing",
                    [] { fs::create_symlink("elsewhere.txt", "box/out.txt"); },
                    false,
                    Outcome::Refused,
                    {},
                    ELOOP},
        PlantedCase{"ReadOnlyFileStays",
                    [] { Plant("box/out.txt", "mine, read-only", 0444); },
                    false,
                    Outcome::Refused,
                    {},
                    EACCES},
        PlantedCase{"FileWhoseOwnerMayNotWriteStays",
                    [] { Plant("box/out.txt", "mine", 0464); },
                    false,
                    Outcome::Refused,
                    {},
                    EACCES},
        PlantedCase{"LockedFolderWritesAWritableFileInPlace",
                    [] {
                        // In-place writing has to truncate: without that, the end of these longer
                        // contents would follow "new".
                        Plant("box/out.txt", "old contents, longer than the new", 0640);
                        LockBox();
                    },
                    true,
                    Outcome::InPlace,
                    {{"out.txt", "new 0640"}}},
        PlantedCase{"LockedFolderDropsASetUidBitInPlace",
                    [] {
                        // Carries both the set-uid and the set-gid bit; of 06755 only 0755 may
                        // remain once the contents have changed.
                        Plant("box/out.txt",
                              "\x7f"
                              "ELF a program",
                              06755);
                        LockBox();
                    },
                    true,
                    Outcome::InPlace,
                    {{"out.txt", "new 0755"}}},
        PlantedCase{"LockedFolderKeepsAReadOnlyFile",
                    [] {
                        Plant("box/out.txt", "mine, read-only", 0444);
                        LockBox();
                    },
                    true,
                    Outcome::Refused,
                    {},
                    EACCES},
        PlantedCase{"LockedFolderCreatesNoFile", [] { LockBox(); }, true, Outcome::Refused, {}, EACCES},
        PlantedCase{"LockedFolderRefusesALink",
                    [] {
                        // Mode 0666 lets anyone write the victim, so permissions give no reason to
                        // refuse. ELOOP instead of EACCES shows that the link itself was the
                        // reason.
                        Plant("box/victim.txt", "someone else's", 0666);
                        fs::create_symlink("victim.txt", "box/out.txt");
                        LockBox();
                    },
                    true,
                    Outcome::Refused,
                    {},
                    ELOOP},
        PlantedCase{"HardLinksInAFolderOfOursAllSeeTheNewContents",
                    [] {
                        // Both names share one inode. Replacing out.txt would leave other.txt with
                        // the old contents, so the file has to be rewritten in place.
                        Plant("box/out.txt", "old", 0640);
                        fs::create_hard_link("box/out.txt", "box/other.txt");
                    },
                    false,
                    Outcome::InPlace,
                    {{"out.txt", "new 0640"}, {"other.txt", "new 0640"}}},
        // Anyone may have planted the link there, to someone else's file.
        PlantedCase{"HardLinkInAFolderOthersMayWriteIsReplaced",
                    [] {
                        // Opens the folder to other users, which alone turns the expected outcome
                        // from rewriting into replacing: other.txt keeps "old".
                        ASSERT_EQ(::chmod("box", 0777), 0);
                        Plant("box/out.txt", "old", 0640);
                        fs::create_hard_link("box/out.txt", "box/other.txt");
                    },
                    false,
                    Outcome::Replaced,
                    {{"out.txt", "new 0640"}, {"other.txt", "old 0640"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sticky folder takes new files but lets only a file's owner replace it: someone else's file there
// that we may write is written in place.
TEST_F(AtomicFile, SomeoneElsesWritableFileInASharedStickyFolderIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's folder and file";
    fs::create_directory("box");
    Plant("box/out.txt", "theirs, longer than the new", 0666);
    ASSERT_EQ(::chown("box/out.txt", 65534, 65534), 0);
    // The folder changes hands too, because in a sticky folder its owner may also replace other
    // people's files.
    ASSERT_EQ(::chown("box", 65534, 65534), 0);
    ASSERT_EQ(::chmod("box", 01777), 0);
    const ino_t before = Inode("box/out.txt");
    {
        // Without this, root's privileges would override the sticky bit and the file could simply
        // be replaced.
        const test::OrdinaryPermissions ordinary;
        EXPECT_NO_THROW(WriteFileAtomically("box/out.txt", "new"));
    }
    EXPECT_EQ(Inode("box/out.txt"), before);
    EXPECT_EQ(test::FolderSnapshot("box"), (std::map<std::string, std::string>{{"out.txt", "new 0666"}}));
}

// Root can give the new file the old one's owner; an ordinary user keeps the group where they belong
// to it.
TEST_F(AtomicFile, KeepsTheOwnerAndGroupWhereAllowed) {
    WriteBytes("out.txt", "old");
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    // Picks an owner and group that differ from what a new file would get by default. Root may
    // choose freely; an ordinary user may only pass a file to a group they belong to, so one of
    // those is looked for.
    if (::geteuid() == 0) {
        owner = group = 65534;
    } else {
        gid_t groups[64];
        // Gives -1 on failure; the loop then does not run and the test is skipped.
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count; ++i) {
            if (groups[i] != group) {
                group = groups[i];
                break;
            }
        }
        if (group == ::getegid()) GTEST_SKIP() << "the test's user belongs to no second group";
    }
    ASSERT_EQ(::chown("out.txt", owner, group), 0);
    // A umask of 022 would cut a new file to 0644, so 0664 shows that the mode was set explicitly.
    ASSERT_EQ(::chmod("out.txt", 0664), 0);
    const ino_t before = Inode("out.txt");
    WriteFileAtomically("out.txt", "new");
    struct stat st {};
    ASSERT_EQ(::stat("out.txt", &st), 0);
    // A new inode proves that the owner, group and mode were carried over to another file and not
    // merely left alone.
    EXPECT_NE(st.st_ino, before);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(ReadBytes("out.txt"), "new");
}

struct LeftoverCase {
    const char* name;
    // The name holds a process id known only at run time, so the function has to return it.
    std::function<std::string()> plant;  // plants one entry, and gives its name
    bool removed;
};

class Leftover : public AtomicFile, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(Leftover, IsRemovedOnlyWhenItIsAStaleTemporaryFileOfOurs) {
    WriteBytes("keep.txt", "work");
    const std::string name = GetParam().plant();
    const auto before = Entries(".");
    // Without this check, a plant that failed would pass as a successful removal.
    ASSERT_EQ(before.count(name), 1u);
    // The predicate receives the target's name taken out of the temporary one. It would accept
    // keep.txt too, which must stay because its name is not that of a temporary file.
    RemoveStaleTemporaries(
        ".", [](std::string_view target) { return target == "options.ini" || target.ends_with(".txt"); });
    // Derived from the listing before the call, so the loss of another entry fails the case as
    // well.
    auto expected = before;
    if (GetParam().removed) expected.erase(name);
    EXPECT_EQ(Entries("."), expected);
    EXPECT_EQ(ReadBytes("keep.txt"), "work");
}

// The id of a process that has ended.
pid_t DeadProcess() {
    const pid_t child = ::fork();
    // Uses _exit so that the child does not run the exit handlers or flush the buffers copied from
    // the test process. The parent must then wait for it: until it is reaped, its id still counts
    // as existing.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Spells the name out, since the cases need ids of other processes: "options.ini" and 1234 give
// ".options.ini.1234.tmp".
std::string Temporary(const std::string& target, pid_t pid) {
    return "." + target + "." + std::to_string(pid) + ".tmp";
}

std::string PlantFile(const std::string& name) {
    WriteBytes(name, "half a file");
    return name;
}

// Sets the access and modification times back. The cases pass 3600 * 24 * 400 seconds, which is
// 400 days and assumed to lie before the start of the process named.
std::string PlantAged(const std::string& name, int secondsOld) {
    PlantFile(name);
    const timespec times[2] = {{::time(nullptr) - secondsOld, 0}, {::time(nullptr) - secondsOld, 0}};
    ::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return name;
}

// The parent process serves as one that is surely alive and not this one. Most other rows change
// one thing about a removable leftover, such as its target, its kind or the spelling of its id, so
// a failure points to the rule concerned.
INSTANTIATE_TEST_SUITE_P(
    AtomicFile, Leftover,
    ::testing::Values(
        LeftoverCase{"SettingsOfADeadProcess",
                     [] { return PlantFile(Temporary("options.ini", DeadProcess())); }, true},
        LeftoverCase{"ExportOfADeadProcess", [] { return PlantFile(Temporary("race.txt", DeadProcess())); },
                     true},
        LeftoverCase{"OfALiveProcess", [] { return PlantFile(Temporary("options.ini", ::getppid())); },
                     false},
        // The id was taken again by a process that started after the file was written.
        LeftoverCase{"OfALiveProcessYoungerThanIt",
                     [] { return PlantAged(Temporary("options.ini", ::getppid()), 3600 * 24 * 400); }, true},
        LeftoverCase{"OursFromBeforeWeStarted",
                     [] { return PlantAged(Temporary("options.ini", ::getpid()), 3600 * 24 * 400); }, true},
        LeftoverCase{"OursJustNow", [] { return PlantFile(Temporary("options.ini", ::getpid())); }, false},
        LeftoverCase{"ATargetThatIsNotOurs", [] { return PlantFile(Temporary("notes.md", DeadProcess())); },
                     false},
        LeftoverCase{"LinkUnderTheName",
                     [] {
                         // The name is that of a removable leftover; only being a link protects
                         // it.
                         const std::string name = Temporary("options.ini", DeadProcess());
                         fs::create_symlink("keep.txt", name);
                         return name;
                     },
                     false},
        LeftoverCase{"FolderUnderTheName",
                     [] {
                         const std::string name = Temporary("options.ini", DeadProcess());
                         fs::create_directory(name);
                         return name;
                     },
                     false},
        LeftoverCase{"NotHidden",
                     [] { return PlantFile("race.txt." + std::to_string(DeadProcess()) + ".tmp"); }, false},
        LeftoverCase{"LeadingZeroInTheId",
                     [] { return PlantFile(".options.ini.0" + std::to_string(DeadProcess()) + ".tmp"); },
                     false},
        LeftoverCase{"LettersInTheId", [] { return PlantFile(".options.ini.12ab.tmp"); }, false},
        LeftoverCase{"NoTargetName", [] { return PlantFile(".." + std::to_string(DeadProcess()) + ".tmp"); },
                     false},
        LeftoverCase{"OtherEnding", [] { return PlantFile(Temporary("options.ini", DeadProcess()) + "~"); },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFile, LeftoversInSubfoldersStay) {
    fs::create_directory("sub");
    const std::string name = "sub/" + Temporary("options.ini", DeadProcess());
    WriteBytes(name, "half");
    // Accepts each target, so only lying in a subfolder can keep the file.
    RemoveStaleTemporaries(".", [](std::string_view) { return true; });
    EXPECT_TRUE(fs::exists(name));
}

TEST_F(AtomicFile, LeftoversOfAnotherUserStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's file";
    const std::string name = Temporary("options.ini", DeadProcess());
    WriteBytes(name, "half");
    // The name, the dead process and the predicate all speak for removal; the foreign owner is the
    // only reason left to keep it.
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    RemoveStaleTemporaries(".", [](std::string_view) { return true; });
    EXPECT_TRUE(fs::exists(name));
}

}  // namespace
}  // namespace korvane
