#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"

namespace korvane::test {

// What a folder holds, to compare before and after: each name with its bytes and permission bits
// (set-uid and the like included) as "<bytes> 0644", where a link points as "-> <target>", and
// "<folder>" or "<other>" for the rest.
inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        std::string& entry = entries[e.path().filename().string()];
        if (S_ISLNK(st.st_mode)) {
            entry = "-> " + std::filesystem::read_symlink(e.path()).string();
        } else if (S_ISREG(st.st_mode)) {
            entry = TempDir::Read(e.path().string()) + " " + mode;
        } else {
            entry = S_ISDIR(st.st_mode) ? "<folder>" : "<other>";
        }
    }
    return entries;
}

}  // namespace korvane::test
