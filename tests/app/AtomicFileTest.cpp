/*
 * Checks WriteFileAtomically on real files: a write replaces the whole target, and a failed one
 * throws Error and leaves what was there. The tests use relative names and compare complete folder
 * listings, so they need a working directory of their own that starts empty. Listing the folder is
 * what reveals a temporary file left behind.
 */
#include "app/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/TempWorkingDir.h"
#include "ui/Error.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// A set, because directory iteration has no fixed order. Subfolders and links count as entries,
// but their contents are not listed.
std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

class AtomicFile : public ::testing::Test {
  protected:
    test::TempWorkingDir dir;
};

TEST_F(AtomicFile, CreatesTheFileWithNothingLeftBeside) {
    // The length is given because a plain literal would end at the zero byte, after 4 of the 6
    // bytes.
    WriteFileAtomically("out.txt", std::string("a\r\nb\0c", 6));
    EXPECT_EQ(ReadBytes("out.txt"), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, ReplacesAFileAndKeepsItsPermissions) {
    // The old text is longer, so writing over it without truncation would leave a visible tail.
    WriteBytes("out.txt", "old contents, longer than the new");
    fs::permissions("out.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomically("./out.txt", "new");
    EXPECT_EQ(ReadBytes("out.txt"), "new");
    EXPECT_EQ(fs::status("out.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, TheTemporaryFileSitsInTheTargetsFolder) {
    fs::create_directory("sub");
    EXPECT_EQ(TemporaryPathFor("sub/out.txt").parent_path(), fs::path("sub"));
    // A bare name has an empty parent path, so the folder has to come out as "." explicitly.
    EXPECT_EQ(TemporaryPathFor("out.txt").parent_path(), fs::path("."));
    WriteFileAtomically("sub/out.txt", "x");
    EXPECT_EQ(ReadBytes("sub/out.txt"), "x");
    EXPECT_EQ(Entries("sub"), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, OverwritesALeftoverTemporaryFile) {
    WriteBytes(TemporaryPathFor("out.txt"), "left by a crash");
    WriteFileAtomically("out.txt", "new");
    EXPECT_EQ(ReadBytes("out.txt"), "new");
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

// The message must repeat the path as it was passed, including a leading "./". ADD_FAILURE does
// not throw, so the handler below cannot swallow it.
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
    WriteBytes("out.txt/inside", "kept");
    ExpectFailure("./out.txt", "Unable to write to ./out.txt");
    EXPECT_EQ(ReadBytes("out.txt/inside"), "kept");
    EXPECT_EQ(Entries("."), std::set<std::string>{"out.txt"});
}

TEST_F(AtomicFile, ABlockedTemporaryNameLeavesTheTargetAsItWas) {
    WriteBytes("out.txt", "old");
    // A folder cannot be opened as a file for writing. It is empty, so a cleanup with fs::remove
    // would delete it, which the last check would notice.
    fs::create_directory(TemporaryPathFor("out.txt"));
    ExpectFailure("out.txt", "Unable to write to out.txt");
    EXPECT_EQ(ReadBytes("out.txt"), "old");
    EXPECT_TRUE(fs::is_directory(TemporaryPathFor("out.txt")));
}

TEST_F(AtomicFile, ALinkUnderTheTemporaryNameIsNotFollowed) {
    WriteBytes("victim.txt", "untouched");
    // Writing through the link would put "new" into victim.txt; the listing also expects the link
    // itself to be gone.
    fs::create_symlink("victim.txt", TemporaryPathFor("out.txt"));
    WriteFileAtomically("out.txt", "new");
    EXPECT_EQ(ReadBytes("victim.txt"), "untouched");
    EXPECT_EQ(ReadBytes("out.txt"), "new");
    EXPECT_EQ(Entries("."), (std::set<std::string>{"out.txt", "victim.txt"}));
}

TEST_F(AtomicFile, ARemovedWorkingDirectoryFails) {
    // fs::remove deletes only an empty directory, so this has to come before any file is created.
    fs::remove(fs::current_path());
    ExpectFailure("out.txt", "Unable to write to out.txt");
}

}  // namespace
}  // namespace korvane
