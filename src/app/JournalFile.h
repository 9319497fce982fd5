#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace korvane {

// A journal file held open for appending. Each append is one write and one fdatasync, so a line is on
// the disk when Append returns and a pass costs no more than that. Results are 0 or an errno value.
class JournalFile {
  public:
    JournalFile() = default;
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;
    ~JournalFile() { Close(); }

    // Creates a file that must not exist yet (EEXIST when it does) and makes its name durable.
    int Create(const std::filesystem::path& path);
    // Opens an existing journal for appending after its first `keepBytes` bytes; whatever follows them
    // (a line cut by a crash) is cut off, so that new lines never join a broken one.
    int OpenForAppend(const std::filesystem::path& path, std::size_t keepBytes);
    // Writes the lines and flushes them to the disk. A failed append leaves the file as it was before.
    int Append(std::string_view lines);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    const std::filesystem::path& Path() const { return path_; }
    // Bytes in the file: everything appended so far.
    std::size_t Size() const { return size_; }

  private:
    int fd_ = -1;
    std::size_t size_ = 0;
    std::filesystem::path path_;
};

}  // namespace korvane
