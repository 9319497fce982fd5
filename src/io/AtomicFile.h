#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ui/Error.h"

namespace korvane {

// A failed write: the message names the path ("Unable to write to <path>"); the system's error code
// tells the cause.
class FileWriteError : public Error {
  public:
    FileWriteError(const std::filesystem::path& path, int code)
        : Error("Unable to write to " + path.string()), code_(code) {}
    int Code() const { return code_; }

  private:
    int code_;
};

// The cause of a failed write in the operator's words (Russian).
std::string WriteFailureReason(int code);

// Replaces the file at `path` with `bytes` so that the name always holds either the old contents or the
// new ones, never a half-written file: the bytes go to a temporary file in the same folder, are flushed
// to the disk, and the temporary file is then renamed over the target. On failure the target is
// untouched, the temporary file is removed, and FileWriteError is thrown with the message
// "Unable to write to <path>" (the path as given).
//
// An existing target keeps its permission bits (never set-uid, set-gid or sticky) and, where the
// system allows, its owner and group. Two kinds of target are written in place instead (truncated,
// written, flushed), which cannot be undone half-way: a writable file in a folder where no new file may
// be created or that lets no new file replace it (a sticky folder, someone else's file), and a file
// with other hard links in a folder only we may change, so that every name of it sees the new
// contents. Refused, with the target unchanged: a symbolic link (code ELOOP; neither
// the link nor what it points to is touched) and a file we may not write or that its owner made
// read-only (EACCES).
// Calls for the same target must not overlap (the form writes from its one thread).
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The temporary file WriteFileAtomically uses for `path`: a hidden name beside it that holds the
// process id, so two running copies of the program never share one. A long name is shortened, so the
// temporary name stays within the file system's limit wherever the target's name does.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& path);

// Removes the temporary files that killed copies of the program left in `folder`: regular files of
// ours, named as TemporaryPathFor names them for a target whose name `ourTarget` accepts, whose process
// is gone or started after the file was last written (its id taken again, by this process or another).
// Links and everything else stay.
void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view target)>& ourTarget);
// The same for the temporary files of the one target `path`, in its folder.
void RemoveStaleTemporariesOf(const std::filesystem::path& path);

}  // namespace korvane
