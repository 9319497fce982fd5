/*
 * Runs SaveExportFile against real temporary folders and checks both the message it throws and
 * what is left on disk. Successful saves must leave just the target, refused ones a folder
 * identical to its earlier snapshot. The remaining tests stage leftovers of ended and running
 * processes, and a write cut short by a file size limit. Some of them change state of the whole
 * process, the working folder or the limit, and put it back before checking anything.
 */
#include "export/SaveFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "support/FolderSnapshot.h"
#include "support/TempDir.h"
#include "ui/Error.h"

namespace korvane {
namespace {

// Returns the message of the Error thrown, or an empty string on success. An exception of another
// type passes through and fails the test.
std::string ErrorOf(const std::string& path, const std::string& bytes) {
    try {
        SaveExportFile(path, bytes);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(SaveExportFile, WritesANewFileAndReplacesAnOldOneWhole) {
    test::TempDir dir;
    const std::string path = dir.Path("race.txt");
    SaveExportFile(path, "first version, rather long");
    // Shorter than the first content, so a file overwritten in place without being cut would still
    // show the old tail.
    SaveExportFile(path, "second");
    EXPECT_EQ(test::TempDir::Read(path), "second");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"race.txt"});
}

TEST(SaveExportFile, WritesIntoTheWorkingFolderForABareName) {
    test::TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // Goes through ErrorOf so that an Error cannot skip the restoring of the working folder, which
    // the whole process shares.
    const std::string error = ErrorOf("bare.txt", "x");
    std::filesystem::current_path(previous);
    EXPECT_EQ(error, "");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"bare.txt"});
}

struct FailureCase {
    const char* name;
    std::string target;  // within the test folder
    const char* reason;
};

const char* const kThroughALink =
    "это символьная ссылка, а через ссылку файлы не записываются; ни она, ни файл, на который она указывает, "
    "не изменены";

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, NamesTheFileAndTheCauseAndLeavesNothingBehind) {
    test::TempDir dir;
    // Every case gets the same full set of objects, so the snapshot also catches damage to ones
    // the case does not aim at, such as a file created at "nowhere" through the dangling link.
    std::filesystem::create_directory(dir.Path("folder"));
    test::TempDir::Write(dir.Path("plain"), "keep");
    std::filesystem::create_symlink("plain", dir.Path("link"));
    std::filesystem::create_symlink("nowhere", dir.Path("dangling"));
    test::TempDir::Write(dir.Path("readonly"), "keep too");
    // Replacing a name in a folder needs rights to the folder only, so this case demands that the
    // file's own mode is respected too.
    std::filesystem::permissions(dir.Path("readonly"), std::filesystem::perms::owner_read);
    const auto before = test::FolderSnapshot(dir.Path());
    const std::string target = dir.Path(GetParam().target);
    EXPECT_EQ(ErrorOf(target, "data"), "Не удалось сохранить файл «" + target + "»: " + GetParam().reason);
    EXPECT_EQ(test::FolderSnapshot(dir.Path()), before);
}

// "plain" is a file, so a path through it must give the same reason as a missing folder. The name
// of 300 bytes exceeds the 255 that common Linux file systems allow.
INSTANTIATE_TEST_SUITE_P(
    SaveExportFile, Failure,
    ::testing::Values(FailureCase{"NoSuchFolder", "missing/race.txt", "нет такой папки"},
                      FailureCase{"AFileOnThePath", "plain/race.txt", "нет такой папки"},
                      FailureCase{"TargetIsAFolder", "folder", "под этим именем уже есть папка"},
                      FailureCase{"NameTooLong", std::string(300, 'n'), "слишком длинное имя"},
                      FailureCase{"ReadOnlyTarget", "readonly", "нет права на запись"},
                      FailureCase{"TargetIsALink", "link", kThroughALink},
                      FailureCase{"TargetIsADanglingLink", "dangling", kThroughALink}),
    [](const auto& info) { return info.param.name; });

// The id of a process that has ended.
pid_t DeadProcess() {
    // The child leaves by _exit so that it runs none of the test program's exit handlers. Waiting
    // for it matters: until then it stays a zombie whose id still counts as existing.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Exports go to folders start-up never looks at: what killed exports of the same name left there goes
// with the next export of that name, and nothing else does.
TEST(SaveExportFile, RemovesWhatAKilledExportOfTheSameNameLeftBeside) {
    test::TempDir dir;
    const pid_t dead = DeadProcess();
    // For race.txt and process 4321 this gives ".race.txt.4321.tmp".
    const auto temporary = [](const std::string& target, pid_t pid) {
        return "." + target + "." + std::to_string(pid) + ".tmp";
    };
    // A name longer than a temporary file's name takes whole: the temporary name holds its start.
    const std::string longName = std::string(216, 'r') + ".txt";
    // The parent process is still running, so its file must survive, as must the one for
    // other.txt, which is not being exported. The other two belong to a dead process and to the
    // names exported below.
    for (const std::string& name : {temporary("race.txt", dead), temporary("race.txt", ::getppid()),
                                    temporary("other.txt", dead), temporary(longName.substr(0, 200), dead)})
        test::TempDir::Write(dir.Path(name), "half");

    SaveExportFile(dir.Path("race.txt"), "race");
    SaveExportFile(dir.Path(longName), "long");

    std::vector<std::string> expected = {temporary("other.txt", dead), temporary("race.txt", ::getppid()),
                                         longName, "race.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Names(), expected);
}

// A write that fails half-way (here: the process may not write files that large, as on a full disk)
// leaves the earlier file as it was and no temporary file.
TEST(SaveExportFile, AFailedWriteKeepsTheEarlierFile) {
    test::TempDir dir;
    const std::string path = dir.Path("race.txt");
    test::TempDir::Write(path, "the earlier race");

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding the limit raises SIGXFSZ, which by default kills the process; with the signal
    // ignored, the write returns an error instead. It is therefore set before the limit.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Just the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. Of the 100000 bytes, the first 4096 fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = ErrorOf(path, std::string(100000, 'x'));
    // Restored before the expectations, whose output could itself go to a file and run into the
    // limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error, "Не удалось сохранить файл «" + path + "»: файл слишком велик");
    EXPECT_EQ(test::TempDir::Read(path), "the earlier race");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"race.txt"});
}

}  // namespace
}  // namespace korvane
