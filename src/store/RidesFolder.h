#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Where the journals and recordings of rides are kept: $XDG_DATA_HOME/korvane/rides, or
// ~/.local/share/korvane/rides when XDG_DATA_HOME is unset, empty or not an absolute path.
std::filesystem::path RidesFolder();

// Makes the rides folder and whatever is missing on the way to it, each private to this account (0700)
// whatever the umask. A rides folder or its "korvane" parent that exists already, is ours and can be
// written by others is made private too: anyone who may write in them could rename a journal of their
// own over a ride's. 0 or an errno value (ENOTDIR when something else than a folder holds the name).
int MakeRidesFolder(const std::filesystem::path& folder);

// A ride's files share its stem: the local date and time of its first Start, with "_2", "_3" and so on
// when that name is taken ("2026-12-22_14-03-05", "2026-12-22_14-03-05_2").
std::string RideStem(const std::tm& localTime, int suffix);

// Ride stems in the order of their first Start; nothing for a name that is no ride stem.
struct RideStemKey {
    std::string started;
    int suffix = 1;
    auto operator<=>(const RideStemKey&) const = default;
};
std::optional<RideStemKey> ParseRideStem(std::string_view stem);

// The journal of a stem, and the recording of each part of it: a part starts with every Start made in
// one session of the program ("<stem>.flac", then "<stem>.part2.flac" and so on).
std::filesystem::path JournalPath(const std::filesystem::path& folder, std::string_view stem);
std::filesystem::path RecordingPath(const std::filesystem::path& folder, std::string_view stem, int part);
// The copy of the start list a ride was started with ("<stem>.riders.csv").
std::filesystem::path StartListPath(const std::filesystem::path& folder, std::string_view stem);
// The stem a ride file belongs to ("x.journal", "x.flac", "x.part2.flac" -> "x"), or nothing.
std::optional<std::string> RideStemOfFile(std::string_view fileName);

// The journal of the ride started last, if the folder holds one.
std::optional<std::filesystem::path> NewestJournal(const std::filesystem::path& folder);

// Local date and time as the journal writes it ("2026-12-22 14:03:05").
std::string JournalTimeText(const std::tm& localTime);

}  // namespace korvane
