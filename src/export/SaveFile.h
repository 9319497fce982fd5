#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Saves an export under the operator's chosen name, whole or not at all (through a temporary file
// renamed over the target). Removes first the temporary files of that name that killed exports left
// beside it. Throws Error with a message in Russian naming the file and the cause.
void SaveExportFile(const std::string& path, std::string_view bytes);

}  // namespace korvane
