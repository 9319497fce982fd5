#pragma once

#include <string>
#include <vector>

namespace korvane::test {

// A fault-injecting layer over the system's file calls, for the one test executable that links
// support/FileCallFaults.cpp: its fsync, fdatasync, close and remove stand in front of the C library's
// and pass every call through, except the ones a test arms to fail. What a power cut would have
// found unsaved cannot be seen by a test; a refusal of the call that was to save it can.
enum class FileCall { FileSync, FolderSync, Close };

// The `nth` (from 1) call of the kind on a descriptor whose path ends with `suffix` fails with
// `error`; every other call goes through. One fault at a time; Disarm ends it.
void ArmFault(FileCall call, const std::string& suffix, int error, int nth = 1);
void Disarm();
// Whether the armed fault was met.
bool FaultMet();

// Every sync of a file whose path ends with `suffix` takes `ms` milliseconds more, as a slow disk's;
// 0 ends it. The paths synced, in order, once each sync is over, since the last call of TakeSynced.
void SlowSync(const std::string& suffix, int ms);
std::vector<std::string> TakeSynced();

// The names the process removed (remove, unlink), in order, since the last call.
std::vector<std::string> TakeRemoved();

}  // namespace korvane::test
