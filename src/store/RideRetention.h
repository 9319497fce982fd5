#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::size_t kMaxKeptRides = 50;
inline constexpr std::uintmax_t kMaxKeptRideBytes = std::uintmax_t{2} << 30;

// One ride in the rides folder: its stem, the bytes of all its files, and whether it ended cleanly
// (a ride that did not may still be restored, so it is never deleted).
struct RideEntry {
    std::string stem;
    std::uintmax_t bytes = 0;
    bool closed = false;
    std::vector<std::string> files;
};

// The rides to delete, oldest first: the oldest closed rides go until at most `maxRides` rides and
// `maxBytes` bytes remain, or no closed ride is left to delete. The open ride is never deleted.
std::vector<std::string> RidesToDelete(std::vector<RideEntry> rides, std::string_view openStem,
                                       std::size_t maxRides = kMaxKeptRides,
                                       std::uintmax_t maxBytes = kMaxKeptRideBytes);

// The rides in a folder. Files that belong to no ride (and links) are not listed. A ride is closed when
// its journal reads whole as closed, every line of it understood; a journal that cannot be read, or that
// another window holds, is not. A recording without its journal counts as closed.
std::vector<RideEntry> ListRides(const std::filesystem::path& folder);

// Deletes what RidesToDelete chooses; the stems deleted.
std::vector<std::string> PruneRides(const std::filesystem::path& folder, std::string_view openStem);

}  // namespace korvane
