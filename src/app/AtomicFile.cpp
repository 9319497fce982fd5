#include "app/AtomicFile.h"

#include "app/SystemErrorText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// Makes the rename itself survive a power cut. Not every file system can sync a folder, and the new
// contents are in place by now either way, so a failure here is not reported.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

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
        default:
            return SystemErrorText(code);
    }
}

std::filesystem::path TemporaryPathFor(const std::filesystem::path& path) {
    const std::string name = path.filename().string().substr(0, 200);
    return FolderOf(path) / ("." + name + "." + std::to_string(::getpid()) + ".tmp");
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temporary = TemporaryPathFor(path);

    // Whatever a crash of an earlier process with the same id left under the name is removed first (a
    // link goes, not what it points to), and the file is then created afresh, so no link is followed.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw FileWriteError(path, errno);

    bool ok = true;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int code = errno;
        ::unlink(temporary.c_str());
        throw FileWriteError(path, code);
    }
    SyncFolder(FolderOf(path));
}

}  // namespace korvane
