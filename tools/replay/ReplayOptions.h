#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::replay {

// The command line of korvane-replay. The settings default to the form's own.
struct ReplayOptions {
    std::string recording;
    std::string rideMinutes = "60";
    int buffer = 0;
    int sensitivity = 8;
    int delay = 10;
    bool filter = false;
    bool autostart = false;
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
