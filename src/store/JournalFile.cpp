#include "store/JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace korvane {

namespace {

void SyncFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Opens a journal that already exists: never through a link, never blocking on a device or a FIFO
// planted at its name, and only when it is a regular file.
int OpenExisting(const std::filesystem::path& path, int access, int& fd) {
    fd = ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A link at a journal's name is no journal.
    if (fd < 0) return errno == ELOOP ? EINVAL : errno;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

int ReadFrom(int fd, std::string& text) {
    text.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (text.size() + static_cast<std::size_t>(n) > JournalFile::kMaxBytes) return EFBIG;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

JournalFile::JournalFile(JournalFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

JournalFile& JournalFile::operator=(JournalFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        path_ = std::move(other.path_);
    }
    return *this;
}

int JournalFile::Create(const std::filesystem::path& path) {
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    // The umask may have taken the owner's own rights away: a journal it cannot reopen is no journal.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // Nobody else can hold a file made a moment ago; the lock only tells other windows that it is ours.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    size_ = 0;
    path_ = path;
    // A journal that survives a crash must also be findable after it.
    SyncFolderOf(path);
    return 0;
}

int JournalFile::Open(const std::filesystem::path& path) {
    Close();
    int fd = -1;
    if (const int error = OpenExisting(path, O_RDWR, fd); error != 0) return error;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Writes must wait for the disk like any other file's.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Appends go after what the file holds, until KeepOnly says otherwise.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    size_ = static_cast<std::size_t>(end);
    path_ = path;
    return 0;
}

int JournalFile::ReadAll(std::string& text) {
    if (fd_ < 0) return EBADF;
    return ReadFrom(fd_, text);
}

int JournalFile::KeepOnly(std::size_t bytes) {
    if (fd_ < 0) return EBADF;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    if (static_cast<std::size_t>(st.st_size) != bytes) {
        if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0 || ::fdatasync(fd_) != 0) return errno;
    }
    if (::lseek(fd_, static_cast<off_t>(bytes), SEEK_SET) < 0) return errno;
    size_ = bytes;
    return 0;
}

int JournalFile::Append(std::string_view lines, Flush flush) {
    if (fd_ < 0) return EBADF;
    std::size_t done = 0;
    int error = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && flush == Flush::Now && ::fdatasync(fd_) != 0) error = errno;
    if (error != 0) {
        // Take back a partly written line so that the file ends on a whole one.
        if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) == 0)
            ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
        return error;
    }
    size_ += lines.size();
    return 0;
}

void JournalFile::Close() {
    if (fd_ < 0) return;
    // Closing the last descriptor releases the lock.
    ::close(fd_);
    fd_ = -1;
}

int JournalFile::ReadWhole(const std::filesystem::path& path, std::string& text) {
    int fd = -1;
    if (const int error = OpenExisting(path, O_RDONLY, fd); error != 0) return error;
    const int error = ReadFrom(fd, text);
    ::close(fd);
    return error;
}

bool JournalFile::HeldElsewhere(const std::filesystem::path& path) {
    int fd = -1;
    if (OpenExisting(path, O_RDONLY, fd) != 0) return false;
    // A shared lock is refused only while someone holds the exclusive one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace korvane
