#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::test {

// Outputs kept byte for byte in a folder of files, one file per output. With KORVANE_UPDATE_GOLDEN=1 in
// the environment the folder is written from what the test produced instead of compared with it.

inline bool UpdatingGoldenFiles() {
    const char* update = std::getenv("KORVANE_UPDATE_GOLDEN");
    return update && std::string_view(update) == "1";
}

// A line as a reader can take it in a failure message: control bytes escaped, cut when long.
inline std::string ShownLine(std::string_view line) {
    constexpr std::size_t kMost = 300;
    std::string shown;
    for (const char ch : line.substr(0, kMost)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        } else {
            shown += ch;
        }
    }
    if (line.size() > kMost) shown += "…";
    return shown;
}

// Where two texts first part: the line's number (from 1) and byte offset, and both lines.
inline std::string FirstDifference(std::string_view expected, std::string_view got) {
    const auto [e, g] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    const std::size_t offset = static_cast<std::size_t>(e - expected.begin());
    const std::size_t lineStart = expected.substr(0, offset).rfind('\n') + 1;  // npos + 1 is 0
    const std::size_t lineNumber =
        static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + lineStart, '\n')) + 1;
    const auto lineAt = [lineStart](std::string_view text) {
        if (lineStart > text.size()) return std::string("(the text ends before it)");
        const std::string_view rest = text.substr(lineStart);
        return "\"" + ShownLine(rest.substr(0, rest.find('\n'))) + "\"";
    };
    return "first difference at line " + std::to_string(lineNumber) + " (byte " + std::to_string(offset) +
           "; " + std::to_string(expected.size()) + " bytes expected, " + std::to_string(got.size()) +
           " got)\n  expected: " + lineAt(expected) + "\n  got:      " + lineAt(got);
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of the folder itself, not those of its subfolders (another test's outputs).
inline std::vector<std::string> GoldenFileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::is_directory(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Compares every output with its file in `folder` (or writes them all, when updating): one problem per
// output that differs or has no file, and per file that no output has any more. Empty when all agree.
inline std::vector<std::string> CheckGoldenFolder(const std::filesystem::path& folder,
                                                  const std::map<std::string, std::string>& outputs) {
    namespace fs = std::filesystem;
    std::vector<std::string> problems;
    if (UpdatingGoldenFiles()) {
        fs::create_directories(folder);
        for (const std::string& name : GoldenFileNames(folder))
            if (!outputs.contains(name)) fs::remove(folder / name);
        for (const auto& [name, bytes] : outputs) std::ofstream(folder / name, std::ios::binary) << bytes;
        return problems;
    }
    for (const auto& [name, bytes] : outputs) {
        const fs::path file = folder / name;
        if (!fs::exists(file)) {
            problems.push_back(file.string() + ": no such golden file (KORVANE_UPDATE_GOLDEN=1 writes it)");
            continue;
        }
        const std::string kept = ReadWholeFile(file);
        if (kept != bytes) problems.push_back(file.string() + ": " + FirstDifference(kept, bytes));
    }
    for (const std::string& name : GoldenFileNames(folder))
        if (!outputs.contains(name))
            problems.push_back((folder / name).string() + ": no such output any more");
    return problems;
}

}  // namespace korvane::test
