/*
 * Replaces fsync, fdatasync, close, unlink and remove for the program that links it, so that a
 * test can make one chosen sync or close fail. The two syncs and close first ask Injected whether
 * the armed fault applies, then go to the kernel by system call number. Syncs can also be slowed,
 * and their paths are recorded, as are the names passed to unlink and remove. The fault, the delay
 * and both records are shared by all threads under one mutex, and tests set or collect them
 * through the functions in the header.
 */
#include "support/FileCallFaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace korvane::test {

namespace {

struct Fault {
    bool armed = false;
    FileCall call = FileCall::FileSync;
    std::string suffix;
    int error = 0;
    // Matching calls still to come, counting the one that fails.
    int left = 0;
    bool met = false;
};

// A function-local static is built on first use, so a close made while other globals are still
// being constructed finds a working mutex.
std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
}

Fault& TheFault() {
    static Fault fault;
    return fault;
}

struct Slow {
    std::string suffix;
    int ms = 0;
};

Slow& TheSlow() {
    static Slow slow;
    return slow;
}

std::vector<std::string>& Synced() {
    static std::vector<std::string> synced;
    return synced;
}

bool EndsWith(const std::string& path, const std::string& suffix) {
    return path.size() >= suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string>& Removed() {
    static std::vector<std::string> removed;
    return removed;
}

// The kernel keeps a link to each open file under /proc/self/fd. readlink adds no terminating
// zero, so the string is built from the returned length.
std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The error the call meets, or 0 to let it through.
int Injected(FileCall call, int fd) {
    std::lock_guard lock(Lock());
    Fault& f = TheFault();
    if (!f.armed || f.met) return 0;
    struct stat st {};
    // A bad descriptor meets no fault here and gets its error from the kernel's own call.
    if (::fstat(fd, &st) != 0) return 0;
    const bool folder = S_ISDIR(st.st_mode);
    // Both syncs ask with FileSync; the descriptor's type decides whether that counts as a file or
    // a folder sync.
    const FileCall kind = call == FileCall::Close ? FileCall::Close
                          : folder                ? FileCall::FolderSync
                                                  : FileCall::FileSync;
    if (kind != f.call || (call == FileCall::Close && folder)) return 0;
    const std::string path = PathOf(fd);
    if (path.size() < f.suffix.size() ||
        path.compare(path.size() - f.suffix.size(), f.suffix.size(), f.suffix) != 0)
        return 0;
    // With nth 2, the first match lowers left to 1 and passes; the second lowers it to 0 and
    // fails. After that met lets everything through until the next ArmFault.
    if (--f.left > 0) return 0;
    f.met = true;
    return f.error;
}

// A sync goes through, slowly where a test asks, and is noted once it is over.
int Sync(int fd, long call) {
    const std::string path = PathOf(fd);
    int ms = 0;
    {
        // The delay is copied out so that the sleep and the sync run without the lock, which every
        // close in the process also takes.
        std::lock_guard lock(Lock());
        if (TheSlow().ms > 0 && EndsWith(path, TheSlow().suffix)) ms = TheSlow().ms;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Calling fsync by name here would come back to the definition below and recurse without end.
    const int result = static_cast<int>(::syscall(call, fd));
    std::lock_guard lock(Lock());
    Synced().push_back(path);
    return result;
}

int Fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

void ArmFault(FileCall call, const std::string& suffix, int error, int nth) {
    std::lock_guard lock(Lock());
    TheFault() = Fault{true, call, suffix, error, nth, false};
}

void Disarm() {
    // This clears met too, so FaultMet has to be asked before disarming.
    std::lock_guard lock(Lock());
    TheFault() = Fault{};
}

bool FaultMet() {
    std::lock_guard lock(Lock());
    return TheFault().met;
}

void SlowSync(const std::string& suffix, int ms) {
    std::lock_guard lock(Lock());
    TheSlow() = Slow{suffix, ms};
}

std::vector<std::string> TakeSynced() {
    std::lock_guard lock(Lock());
    std::vector<std::string> synced;
    synced.swap(Synced());
    return synced;
}

std::vector<std::string> TakeRemoved() {
    std::lock_guard lock(Lock());
    std::vector<std::string> removed;
    removed.swap(Removed());
    return removed;
}

void NoteRemoved(const char* path) {
    std::lock_guard lock(Lock());
    Removed().emplace_back(path);
}

}  // namespace korvane::test

// The calls themselves, straight to the kernel when no fault stands in the way.
extern "C" int fsync(int fd) {
    if (const int error = korvane::test::Injected(korvane::test::FileCall::FileSync, fd))
        return korvane::test::Fail(error);
    return korvane::test::Sync(fd, SYS_fsync);
}

extern "C" int fdatasync(int fd) {
    if (const int error = korvane::test::Injected(korvane::test::FileCall::FileSync, fd))
        return korvane::test::Fail(error);
    return korvane::test::Sync(fd, SYS_fdatasync);
}

extern "C" int close(int fd) {
    // Asked before the descriptor is released, since its path can be looked up only while it is
    // open.
    const int error = korvane::test::Injected(korvane::test::FileCall::Close, fd);
    // A failed close still releases the descriptor, as the kernel's does.
    const int result = static_cast<int>(::syscall(SYS_close, fd));
    return error != 0 ? korvane::test::Fail(error) : result;
}

extern "C" int unlink(const char* path) {
    // Noted before the attempt, so a name is listed even when the removal fails.
    korvane::test::NoteRemoved(path);
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

extern "C" int remove(const char* path) {
    korvane::test::NoteRemoved(path);
    if (::syscall(SYS_unlinkat, AT_FDCWD, path, 0) == 0) return 0;
    // Linux answers EISDIR when a folder is unlinked as a file; only then is it removed as a
    // folder, which must be empty.
    if (errno != EISDIR) return -1;
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR));
}
