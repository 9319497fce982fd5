#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "store/JournalContents.h"
#include "store/JournalFile.h"

namespace korvane {

// What start-up finds in the rides folder to offer for restoring: the newest ride's journal when it
// is not closed, opened, locked (no other window can take it while the question is open) and read; or
// why there is none. A journal that another window holds is never touched. Knows no window: the form
// asks the questions (app/RideRestore.cpp).
class RideToRestore {
  public:
    enum class Found {
        Nothing,        // no journal, or the newest one ended cleanly or is no journal of ours
        HeldElsewhere,  // a ride is open in another window: Path() is its journal
        Unreadable,     // the newest journal cannot be opened or read: Error() says why
        Open,           // the newest ride was cut short: Contents() is its journal
    };

    // Looks in `folder`. When nothing is to be offered, old rides make room (the newest one stays).
    static RideToRestore In(const std::filesystem::path& folder);

    Found What() const { return found_; }
    const std::filesystem::path& Path() const { return path_; }
    int Error() const { return error_; }
    const JournalContents& Contents() const { return contents_; }

    // The ride goes on in its journal: hands the open, locked file over.
    JournalFile TakeFile() { return std::move(file_); }
    // Old rides make room; the newest one stays.
    void MakeRoom() const;
    // The operator does not want the ride back: its journal is marked closed, at `localTime`, and old
    // rides make room. 0 or the errno value of the failed write.
    int Decline(std::string_view localTime);

  private:
    Found found_ = Found::Nothing;
    std::filesystem::path folder_;
    std::filesystem::path path_;
    int error_ = 0;
    JournalFile file_;
    JournalContents contents_;
};

}  // namespace korvane
