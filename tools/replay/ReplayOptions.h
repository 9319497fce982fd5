#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Retiming.h"

namespace korvane::replay {

// The command line of korvane-replay. The settings default to the form's own.
struct ReplayOptions {
    std::string recording;
    // What the recording is re-timed with: the window's controls, and Autostart or Start.
    RetimeSettings settings;
    bool standings = false;
    bool exact = false;
    bool help = false;
    std::optional<std::string> numbersFile;
    std::optional<std::string> txtFile;
    std::optional<std::string> xlsFile;
    // The start list, and the results files made with its names.
    std::optional<std::string> ridersFile;
    std::optional<std::string> csvFile;
    std::optional<std::string> pdfFile;
    std::string eventName;
};

struct ParseResult {
    ReplayOptions options;
    std::string error;  // empty when the command line is good
};

ParseResult ParseReplayOptions(const std::vector<std::string>& args);

std::string ReplayUsage();

}  // namespace korvane::replay
