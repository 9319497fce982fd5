#include "io/AtomicFile.h"

#include "io/SystemErrorText.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace korvane {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the folder's names survive a power cut: the temporary file's before the rename, the target's
// after it. The error, or 0. A folder we may not open for reading, or a file system that cannot sync
// a folder at all (EINVAL), leaves it to the system; any other failure means the file is not saved.
int SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int error = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Whether nobody but us may add names to the folder: then no other user can have planted a hard link
// in it.
bool FolderIsOurs(const std::filesystem::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Why the regular file may not be written, or 0. A file with no write bit, or one of ours whose owner
// bit is off, was made read-only on purpose and stays so even for root, whom the system would let
// write it.
int WriteRefusal(const std::filesystem::path& path, const struct stat& st) {
    if ((st.st_mode & 0222) == 0 || (st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0)) return EACCES;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// Only the permission bits ever go onto a file we write: a set-uid, set-gid or sticky bit would turn
// settings or a table someone planted as a program into a privileged one.
constexpr mode_t kPermissionBits = 0777;

// The old file's owner and group for the new one, where the system lets us give them.
void KeepOwner(int fd, const struct stat& old) {
    const bool kept =
        ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    static_cast<void>(kept);
}

// Truncates the file and writes the bytes into it. Not undone half-way, so used only where a new file
// cannot take its place.
void WriteInPlace(const std::filesystem::path& path, std::string_view bytes) {
    // No link is followed, and a name that turned into a pipe meanwhile cannot block.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw FileWriteError(path, errno);
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int code = errno;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        code = EINVAL;
    }
    // The system drops a set-uid bit on an ordinary user's write, but not on root's; a failure here
    // leaves it to the system.
    if (ok && (st.st_mode & ~kPermissionBits & 07777) != 0) {
        const bool dropped = ::fchmod(fd, st.st_mode & kPermissionBits) == 0;
        static_cast<void>(dropped);
    }
    if (ok) {
        ok = ::ftruncate(fd, 0) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
        code = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) throw FileWriteError(path, code);
}

// The target's name as it stands in the name of its temporary file.
std::string TargetPart(const std::filesystem::path& path) {
    return path.filename().string().substr(0, 200);
}

// A name as TemporaryPathFor makes it: ".", the target's name, ".", the process id, ".tmp".
struct TemporaryName {
    std::string_view target;
    pid_t pid;
};

std::optional<TemporaryName> ParseTemporaryName(std::string_view name) {
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() <= 1 + kEnd.size() || name.front() != '.' || !name.ends_with(kEnd)) return std::nullopt;
    name = name.substr(1, name.size() - 1 - kEnd.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view digits = name.substr(dot + 1);
    // As std::to_string writes a process id: no sign, no leading zero.
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return TemporaryName{name.substr(0, dot), pid};
}

bool ProcessAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// When the process of that id started, in seconds of the wall clock, or nothing when the system does not
// say.
std::optional<std::time_t> ProcessStart(pid_t pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks; the fields after it are numbers. The start time
    // is field 22, in clock ticks since boot.
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(paren + 1));
    std::string field;
    long long ticks = -1;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22 && std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc())
            return std::nullopt;
    }
    std::ifstream systemStat("/proc/stat");
    long long boot = -1;
    for (std::string key; systemStat >> key;) {
        if (key == "btime") {
            systemStat >> boot;
            break;
        }
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (ticks < 0 || boot < 0 || perSecond <= 0) return std::nullopt;
    return static_cast<std::time_t>(boot + ticks / perSecond);
}

// Whether the leftover's process is gone, or the id now belongs to a process (this one included) that
// started after the file was last written. The start time is rounded down to the second, hence the
// second of slack.
bool Stale(pid_t pid, std::time_t written) {
    if (!ProcessAlive(pid)) return true;
    const std::optional<std::time_t> started = ProcessStart(pid);
    return started && written + 1 < *started;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string WriteFailureReason(int code) {
    // Writing a file, the missing piece of a path can only be the folder, and a refusal is the right to
    // write.
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return "нет такой папки";
        case EACCES:
        case EPERM:
            return "нет права на запись";
        case ELOOP:
            return "это символьная ссылка, а через ссылку файлы не записываются; ни она, ни файл, на который "
                   "она указывает, не изменены";
        default:
            return SystemErrorText(code);
    }
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& path) {
    return FolderOf(path) / ("." + TargetPart(path) + "." + std::to_string(::getpid()) + ".tmp");
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    struct stat target {};
    const bool exists = ::lstat(path.c_str(), &target) == 0;
    if (!exists && errno != ENOENT) throw FileWriteError(path, errno);
    // A link may have been planted to aim the write at someone else's file, and replacing it would
    // copy what it points to into the folder: it is left alone.
    if (exists && S_ISLNK(target.st_mode)) throw FileWriteError(path, ELOOP);
    const bool regular = exists && S_ISREG(target.st_mode);
    if (regular) {
        if (const int refusal = WriteRefusal(path, target)) throw FileWriteError(path, refusal);
        if (target.st_nlink > 1 && FolderIsOurs(FolderOf(path))) {
            WriteInPlace(path, bytes);
            return;
        }
    }

    const std::filesystem::path temporary = TemporaryPathFor(path);
    // Whatever a crash of an earlier process with the same id left under the name is removed first (a
    // link goes, not what it points to), and the file is then created afresh, so no link is followed.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        // The folder takes no new file, but the file itself may be written.
        if (regular && (code == EACCES || code == EPERM)) {
            WriteInPlace(path, bytes);
            return;
        }
        throw FileWriteError(path, code);
    }

    bool ok = true;
    if (regular) {
        KeepOwner(fd, target);
        ok = ::fchmod(fd, target.st_mode & kPermissionBits) == 0;
    }
    ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    const bool written = ok;
    if (ok) {
        code = SyncFolder(FolderOf(path));
        ok = code == 0;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        // A sticky folder takes new files but lets only their owners replace them; a file of someone
        // else's that we may write is written in place.
        if (written && regular && (code == EPERM || code == EACCES)) {
            WriteInPlace(path, bytes);
            return;
        }
        throw FileWriteError(path, code);
    }
    if (const int error = SyncFolder(FolderOf(path)); error != 0) throw FileWriteError(path, error);
}

void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view)>& ourTarget) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const auto name = ParseTemporaryName(entry->d_name);
        if (!name || !ourTarget(name->target)) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (Stale(name->pid, st.st_mtime)) ::unlinkat(fd, entry->d_name, 0);
    }
}

void RemoveStaleTemporariesOf(const std::filesystem::path& path) {
    const std::string target = TargetPart(path);
    RemoveStaleTemporaries(FolderOf(path), [&target](std::string_view name) { return name == target; });
}

}  // namespace korvane
