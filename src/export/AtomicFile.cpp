#include "export/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "ui/Error.h"

namespace korvane {

namespace {

std::string Reason(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return "нет такой папки";
        case EACCES:
        case EPERM:
            return "нет права на запись";
        case EROFS:
            return "диск только для чтения";
        case ENOSPC:
        case EDQUOT:
            return "на диске нет места";
        case EISDIR:
            return "под этим именем уже есть папка";
        case EFBIG:
            return "файл слишком велик";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case EIO:
            return "ошибка ввода-вывода";
        default:
            return std::string("ошибка системы: ") + std::strerror(err);
    }
}

[[noreturn]] void Fail(const std::string& path, int err) {
    throw Error("Не удалось сохранить файл «" + path + "»: " + Reason(err));
}

std::string TemporaryName(const std::string& folder) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
    std::string name = ".korvane-";
    for (int i = 0; i < 8; ++i) name += kChars[pick(random)];
    return folder + "/" + name + ".tmp";
}

// Removes the unfinished temporary file and reports the failure.
[[noreturn]] void Abandon(int fd, const std::string& temporary, const std::string& path, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    Fail(path, err);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";

    // A short name of our own beside the target: the target's name plus a suffix could exceed the
    // file system's limit where the target itself does not.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(folder);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) Fail(path, errno);
    }
    if (fd < 0) Fail(path, EEXIST);

    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Abandon(fd, temporary, path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the name never points at a file whose content is not on disk.
    if (::fsync(fd) != 0) Abandon(fd, temporary, path, errno);
    if (::close(fd) != 0) Abandon(-1, temporary, path, errno);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) Abandon(-1, temporary, path, errno);
}

}  // namespace korvane
