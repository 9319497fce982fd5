#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

// A journal file held open and locked (flock, exclusive) for as long as its ride is open, so that no
// other window offers, cuts or deletes it. An append is one write and, unless told otherwise, one
// fdatasync, so a line is on the disk when Append returns. A journal is never opened through a symbolic
// link, and only a regular file counts as one. Results are 0 or an errno value; EWOULDBLOCK means that
// another open journal (another window, another process) holds the lock.
class JournalFile {
  public:
    // A ride writes a few megabytes in a day; a file beyond this is no journal of ours.
    static constexpr std::size_t kMaxBytes = std::size_t{128} << 20;

    enum class Flush { Now, Later };

    JournalFile() = default;
    JournalFile(JournalFile&& other) noexcept;
    JournalFile& operator=(JournalFile&& other) noexcept;
    ~JournalFile() { Close(); }

    // Creates a file that must not exist yet (EEXIST when the name is taken, by a dangling link too),
    // readable and writable by its owner alone, locks it and makes its name durable.
    int Create(const std::filesystem::path& path);
    // Opens an existing journal for reading and appending, and locks it.
    int Open(const std::filesystem::path& path);
    // The whole file from its start (EFBIG beyond kMaxBytes).
    int ReadAll(std::string& text);
    // Keeps the first `bytes` bytes and appends after them: whatever follows (a line cut by a crash) is
    // cut off, so that new lines never join a broken one.
    int KeepOnly(std::size_t bytes);
    // Writes the lines; with Flush::Now they are on the disk when it returns, with Flush::Later they go
    // down with the next flushed append (a kill of the program loses nothing; a power failure may). A
    // failed append leaves the file as it was before.
    int Append(std::string_view lines, Flush flush = Flush::Now);
    // Unlocks and closes.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    const std::filesystem::path& Path() const { return path_; }
    // Bytes in the file: everything appended so far.
    std::size_t Size() const { return size_; }

    // Reads a journal without locking it, never through a link nor from anything but a regular file.
    static int ReadWhole(const std::filesystem::path& path, std::string& text);
    // Whether an open journal elsewhere holds this one's lock.
    static bool HeldElsewhere(const std::filesystem::path& path);

  private:
    int fd_ = -1;
    std::size_t size_ = 0;
    std::filesystem::path path_;
};

}  // namespace korvane
