#pragma once

#include <string>

namespace korvane {

// The reason behind a failed file operation, in the window's language.
std::string SystemErrorText(int errorNumber);

// A failure that means the disk (or the user's share of it) is full.
bool IsDiskFull(int errorNumber);

}  // namespace korvane
