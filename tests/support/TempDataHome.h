#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::test {

// A user data folder of its own for one test: XDG_DATA_HOME points into a fresh temporary folder for
// the life of the object, and the folder is removed afterwards.
class TempDataHome {
  public:
    TempDataHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    TempDataHome(const TempDataHome&) = delete;
    TempDataHome& operator=(const TempDataHome&) = delete;
    ~TempDataHome() {
        if (old_) {
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Rides() const { return root_ / "korvane" / "rides"; }

  private:
    std::filesystem::path root_;
    std::optional<std::string> old_;
};

}  // namespace korvane::test
