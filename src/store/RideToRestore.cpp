#include "store/RideToRestore.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "store/JournalFormat.h"
#include "store/RideRetention.h"
#include "store/RidesFolder.h"

namespace korvane {

namespace {

// The journal of a ride open in another window, if there is one.
std::optional<std::filesystem::path> JournalHeldElsewhere(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".journal" && JournalFile::HeldElsewhere(it->path())) return it->path();
    }
    return std::nullopt;
}

}  // namespace

RideToRestore RideToRestore::In(const std::filesystem::path& folder) {
    RideToRestore r;
    r.folder_ = folder;
    if (const auto held = JournalHeldElsewhere(folder)) {
        r.found_ = Found::HeldElsewhere;
        r.path_ = *held;
        return r;
    }
    const auto newest = NewestJournal(folder);
    if (!newest) return r;
    r.path_ = *newest;
    // Held from here on: while the question is open, no other window can take the journal.
    int error = r.file_.Open(*newest);
    if (error == EWOULDBLOCK) {
        r.found_ = Found::HeldElsewhere;
        return r;
    }
    std::string text;
    if (error == 0) error = r.file_.ReadAll(text);
    if (error != 0) {
        r.file_.Close();
        r.found_ = Found::Unreadable;
        r.error_ = error;
        return r;
    }
    r.contents_ = ParseJournal(text);
    if (!r.contents_.valid || r.contents_.closed) {
        r.file_.Close();
        // Every pruning spares the newest ride: it is the one open or the one that ended last.
        PruneRides(folder, newest->stem().string());
        return r;
    }
    r.found_ = Found::Open;
    return r;
}

void RideToRestore::MakeRoom() const {
    PruneRides(folder_, path_.stem().string());
}

int RideToRestore::Decline(std::string_view localTime) {
    int error = file_.KeepOnly(contents_.completeBytes);
    if (error == 0) error = file_.Append(JournalClosedLine("declined", localTime));
    file_.Close();
    MakeRoom();
    return error;
}

}  // namespace korvane
