/*
 * Works out where rides are kept, makes that folder private, and turns a ride's start time into
 * file names and back. RideStem builds the stem that the path functions extend; ParseRideStem is
 * its inverse, and RideStemOfFile and NewestJournal rely on it to tell ride files from other
 * names. The stem runs from year down to second in fixed widths, so comparing its text puts rides
 * in time order. No state is kept between calls, and a failure to make the folder comes back as an
 * errno value.
 */
#include "store/RidesFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace korvane {

namespace {

constexpr std::string_view kJournalExtension = ".journal";
constexpr std::string_view kRecordingExtension = ".flac";
constexpr std::string_view kPartTag = ".part";
constexpr std::string_view kStartListExtension = ".riders.csv";

// An empty HOME counts as unset. The account's entry in the user database comes next, and the
// working directory is the last resort.
std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return std::filesystem::current_path();
}

// strftime gives 0 when the result does not fit, which would make an empty string here; the
// patterns used in this file need 19 characters for a four-digit year.
std::string Format(const std::tm& t, const char* pattern) {
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &t);
    return std::string(buffer, n);
}

bool AllDigits(std::string_view s) {
    // Without this a bare "_" or ".part" with no number after it would pass as numbered.
    if (s.empty()) return false;
    for (const char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

constexpr mode_t kPrivateFolder = S_IRWXU;

// Opens a folder for fchmod and fstat; through a link, as a rides folder moved to a bigger disk may be.
int OpenFolder(const std::filesystem::path& path, int& fd) {
    // O_DIRECTORY turns anything but a folder into ENOTDIR. The callers then work on the
    // descriptor, so what they check and what they change is the same folder even if the name is
    // moved meanwhile.
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

// A folder just made: the umask may have taken away the owner's bits, or left nothing to take away.
int MakePrivate(const std::filesystem::path& path) {
    int fd = -1;
    if (const int error = OpenFolder(path, fd); error != 0) return error;
    // errno is taken before close, which may set it anew.
    const int error = ::fchmod(fd, kPrivateFolder) != 0 ? errno : 0;
    ::close(fd);
    return error;
}

// A folder of ours that others may write in loses every right of theirs; anyone else's is left alone.
int TightenIfOurs(const std::filesystem::path& path) {
    int fd = -1;
    if (const int error = OpenFolder(path, fd); error != 0) return error;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : 0;
    // Only write rights of group or others count: 0755 stays as it is, while 0775 becomes 0700.
    if (error == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        error = ::fchmod(fd, kPrivateFolder) != 0 ? errno : 0;
    ::close(fd);
    return error;
}

}  // namespace

// Walks the path from its root and tries to make each step, so EEXIST is the normal answer for the
// upper folders. Of those that exist already, only the last two are looked at; the home folder and
// the like keep their rights. Stops at the first error, leaving the folders made so far.
int MakeRidesFolder(const std::filesystem::path& folder) {
    std::filesystem::path path;
    const std::filesystem::path parent = folder.parent_path();
    for (const std::filesystem::path& part : folder) {
        path /= part;
        if (::mkdir(path.c_str(), kPrivateFolder) == 0) {
            if (const int error = MakePrivate(path); error != 0) return error;
        } else if (errno != EEXIST) {
            return errno;
        } else if (path == parent || path == folder) {
            if (const int error = TightenIfOurs(path); error != 0) return error;
        }
    }
    return 0;
}

std::filesystem::path RidesFolder() {
    std::filesystem::path base;
    // The first byte settles both cases: an empty value has the terminator there, a relative path
    // something other than a slash.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        base = data;
    } else {
        base = HomeFolder() / ".local" / "share";
    }
    return base / "korvane" / "rides";
}

std::string RideStem(const std::tm& localTime, int suffix) {
    std::string stem = Format(localTime, "%Y-%m-%d_%H-%M-%S");
    // The first ride of a second gets no "_1"; ParseRideStem refuses that spelling in turn, so a
    // ride has one name.
    if (suffix > 1) stem += "_" + std::to_string(suffix);
    return stem;
}

std::optional<RideStemKey> ParseRideStem(std::string_view stem) {
    // YYYY-MM-DD_HH-MM-SS
    static constexpr std::string_view pattern = "dddd-dd-dd_dd-dd-dd";
    if (stem.size() < pattern.size()) return std::nullopt;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stem[i])) != 0;
        // A 'd' in the pattern stands for a digit; every other character must match itself. Only
        // the shape is checked, not whether the date exists.
        if (pattern[i] == 'd' ? !digit : stem[i] != pattern[i]) return std::nullopt;
    }
    // A stem without a suffix counts as 1, which sorts it before its "_2".
    RideStemKey key{std::string(stem.substr(0, pattern.size())), 1};
    const std::string_view rest = stem.substr(pattern.size());
    if (rest.empty()) return key;
    // At most ten characters, the underscore and nine digits: 999999999 still fits an int, so the
    // conversion below cannot overflow and its result needs no check.
    if (rest[0] != '_' || !AllDigits(rest.substr(1)) || rest.size() > 10) return std::nullopt;
    std::from_chars(rest.data() + 1, rest.data() + rest.size(), key.suffix);
    if (key.suffix < 2) return std::nullopt;
    return key;
}

std::filesystem::path JournalPath(const std::filesystem::path& folder, std::string_view stem) {
    return folder / (std::string(stem) + std::string(kJournalExtension));
}

std::filesystem::path StartListPath(const std::filesystem::path& folder, std::string_view stem) {
    return folder / (std::string(stem) + std::string(kStartListExtension));
}

std::filesystem::path RecordingPath(const std::filesystem::path& folder, std::string_view stem, int part) {
    std::string name(stem);
    if (part > 1) name += std::string(kPartTag) + std::to_string(part);
    return folder / (name + std::string(kRecordingExtension));
}

std::optional<std::string> RideStemOfFile(std::string_view name) {
    std::string_view stem;
    if (name.ends_with(kJournalExtension)) {
        stem = name.substr(0, name.size() - kJournalExtension.size());
    } else if (name.ends_with(kStartListExtension)) {
        stem = name.substr(0, name.size() - kStartListExtension.size());
    } else if (name.ends_with(kRecordingExtension)) {
        stem = name.substr(0, name.size() - kRecordingExtension.size());
        // A stem holds no dot, so all from the first dot on must be the part tag:
        // "2026-12-22_14-03-05.part2.flac" loses ".flac", then ".part2" is checked and cut off.
        if (const std::size_t dot = stem.find('.'); dot != std::string_view::npos) {
            const std::string_view tag = stem.substr(dot);
            if (!tag.starts_with(kPartTag) || !AllDigits(tag.substr(kPartTag.size()))) return std::nullopt;
            stem = stem.substr(0, dot);
        }
    } else {
        return std::nullopt;
    }
    // The extension alone proves nothing: "notes.flac" ends here.
    if (!ParseRideStem(stem)) return std::nullopt;
    return std::string(stem);
}

std::optional<std::filesystem::path> NewestJournal(const std::filesystem::path& folder) {
    std::error_code ec;
    std::optional<RideStemKey> best;
    std::filesystem::path bestPath;
    // With the error code no exception is thrown for a missing or unreadable folder: the loop just
    // does not run. An error midway ends it, and the newest journal found so far stands.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A link at a journal's name is no journal: it is never read, nor offered.
        std::error_code fileError;
        if (!name.ends_with(kJournalExtension) ||
            it->symlink_status(fileError).type() != std::filesystem::file_type::regular)
            continue;
        const auto key =
            ParseRideStem(std::string_view(name).substr(0, name.size() - kJournalExtension.size()));
        // The start time decides, then the suffix as a number: "_10" beats "_9", which a
        // comparison of the file names would put the other way round.
        if (!key || (best && *key <= *best)) continue;
        best = key;
        bestPath = it->path();
    }
    if (!best) return std::nullopt;
    return bestPath;
}

std::string JournalTimeText(const std::tm& localTime) {
    return Format(localTime, "%Y-%m-%d %H:%M:%S");
}

}  // namespace korvane
