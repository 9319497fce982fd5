#pragma once

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace korvane::test {

// A fresh empty folder that is the working directory for the life of the object; the previous working
// directory is restored and the folder removed afterwards (even when a test removed it already).
class TempWorkingDir {
  public:
    TempWorkingDir() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.Path());
    }
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;
    ~TempWorkingDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

    std::filesystem::path Path() const { return dir_.Path(); }

  private:
    std::filesystem::path previous_;
    TempDir dir_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    TempDir::Write(path.string(), bytes);
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    return TempDir::Read(path.string());
}

}  // namespace korvane::test
