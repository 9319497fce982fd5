// A folder of a measuring run's own: its settings, rides, journal and files go there, not into the
// user's, and it is removed when the run ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvane::tools {

class RunFolder {
  public:
    // Makes /tmp/NAME-XXXXXX, works in it and keeps the user's data folder there; Made() tells.
    explicit RunFolder(const std::string& name) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return;
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
        setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    bool Made() const { return !path_.empty(); }

  private:
    std::filesystem::path path_;
};

}  // namespace korvane::tools
