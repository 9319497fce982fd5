#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Writes the file through a temporary file in the same folder that is renamed over the target once
// it is complete and flushed, so a failure never leaves a half-written file, nor damages an earlier
// file, under that name. Throws Error with a message in Russian naming the file and the cause.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace korvane
