/*
 * Holds one descriptor on a journal. Create or OpenForAppend first closes the file held before and
 * takes over the new descriptor only once it is ready. Append then writes at the descriptor's
 * position and advances size_ only after the flush, so size_ marks the end of the last append that
 * succeeded and is the length a failed one is cut back to.
 */
#include "app/JournalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

namespace {

void SyncFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int JournalFile::Create(const std::filesystem::path& path) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    fd_ = fd;
    size_ = 0;
    path_ = path;
    // A journal that survives a crash must also be findable after it.
    SyncFolderOf(path);
    return 0;
}

int JournalFile::OpenForAppend(const std::filesystem::path& path, std::size_t keepBytes) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may set errno itself.
        const int error = errno;
        ::close(fd);
        return error;
    }
    // With 120 bytes on the disk and keepBytes 100, the last 20 go. keepBytes must not exceed the
    // file's length, as ftruncate would fill the gap with zero bytes.
    if (static_cast<std::size_t>(st.st_size) != keepBytes) {
        if (::ftruncate(fd, static_cast<off_t>(keepBytes)) != 0 || ::fdatasync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
    }
    // The file is opened without O_APPEND, so writing would otherwise begin at byte 0, over the
    // old lines.
    if (::lseek(fd, static_cast<off_t>(keepBytes), SEEK_SET) < 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    size_ = keepBytes;
    path_ = path;
    return 0;
}

int JournalFile::Append(std::string_view lines) {
    if (fd_ < 0) return EBADF;
    std::size_t done = 0;
    int error = 0;
    // One write may take fewer bytes than asked; the next goes on from done.
    while (done < lines.size()) {
        const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fdatasync(fd_) != 0) error = errno;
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
    ::close(fd_);
    fd_ = -1;
}

}  // namespace korvane
