#include "store/RideRetention.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <system_error>

#include "store/JournalFile.h"
#include "store/JournalFormat.h"
#include "store/RidesFolder.h"

namespace korvane {

std::vector<std::string> RidesToDelete(std::vector<RideEntry> rides, std::string_view openStem,
                                       std::size_t maxRides, std::uintmax_t maxBytes) {
    std::sort(rides.begin(), rides.end(), [](const RideEntry& a, const RideEntry& b) {
        const auto ka = ParseRideStem(a.stem), kb = ParseRideStem(b.stem);
        if (ka && kb) return *ka < *kb;
        return a.stem < b.stem;
    });
    std::size_t count = rides.size();
    std::uintmax_t bytes = 0;
    for (const RideEntry& r : rides) bytes += r.bytes;
    std::vector<std::string> doomed;
    for (const RideEntry& r : rides) {
        if (count <= maxRides && bytes <= maxBytes) break;
        if (!r.closed || r.stem == openStem) continue;
        doomed.push_back(r.stem);
        count -= 1;
        bytes -= r.bytes;
    }
    return doomed;
}

namespace {

// Only a journal read to its last byte, every line of it understood and the last of them a clean end,
// is a closed ride; a journal that another window holds is that window's open ride.
bool ReadWholeAsClosed(const std::filesystem::path& journal) {
    if (JournalFile::HeldElsewhere(journal)) return false;
    std::string text;
    if (JournalFile::ReadWhole(journal, text) != 0) return false;
    const JournalContents j = ParseJournal(text);
    if (!j.valid || !j.closed || j.skippedLines != 0 || j.completeBytes != text.size()) return false;
    // Nothing may follow the clean end: lines after it are no ride the program wrote.
    const std::size_t lastLine = text.rfind('\n', text.size() - 1 - 1);
    return std::string_view(text)
        .substr(lastLine == std::string::npos ? 0 : lastLine + 1)
        .starts_with("closed\t");
}

}  // namespace

std::vector<RideEntry> ListRides(const std::filesystem::path& folder) {
    std::map<std::string, RideEntry> byStem;
    std::map<std::string, bool> hasJournal;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        const std::string name = it->path().filename().string();
        const auto stem = RideStemOfFile(name);
        if (!stem) continue;
        // A link is nothing of ours, whatever it points to, and is never deleted; at a journal's name it
        // still keeps the ride's recordings, as any journal that cannot be read does.
        if (it->symlink_status(fileError).type() != std::filesystem::file_type::regular) {
            if (name.ends_with(".journal")) hasJournal[*stem] = true;
            continue;
        }
        RideEntry& entry = byStem[*stem];
        entry.stem = *stem;
        entry.files.push_back(name);
        const auto size = it->file_size(fileError);
        if (!fileError) entry.bytes += size;
        if (name.ends_with(".journal")) hasJournal[*stem] = true;
    }
    std::vector<RideEntry> rides;
    for (auto& [stem, entry] : byStem) {
        // A recording whose journal is gone was left by a pruning cut short.
        entry.closed = hasJournal[stem] ? ReadWholeAsClosed(JournalPath(folder, stem)) : true;
        std::sort(entry.files.begin(), entry.files.end());
        rides.push_back(std::move(entry));
    }
    return rides;
}

std::vector<std::string> PruneRides(const std::filesystem::path& folder, std::string_view openStem) {
    const std::vector<RideEntry> rides = ListRides(folder);
    const std::vector<std::string> doomed = RidesToDelete(rides, openStem);
    for (const std::string& stem : doomed) {
        const auto it =
            std::find_if(rides.begin(), rides.end(), [&](const RideEntry& r) { return r.stem == stem; });
        // The recordings first: a journal left alone still tells what the ride was.
        std::vector<std::string> files = it->files;
        std::stable_partition(files.begin(), files.end(),
                              [](const std::string& f) { return !f.ends_with(".journal"); });
        for (const std::string& file : files) {
            std::error_code ec;
            std::filesystem::remove(folder / file, ec);
        }
    }
    return doomed;
}

}  // namespace korvane
