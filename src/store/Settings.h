#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The values that survive from one run of the program to the next, and the file "options.ini" in the
// working directory that keeps them. A plain value: the settings list (app/SettingsSchema.h) gives each
// field's key, range and control, and the file and the form go through it.
struct Settings {
    // The window's position, when the file gives it: the form keeps its own otherwise.
    std::optional<std::int32_t> left = std::nullopt;
    std::optional<std::int32_t> top = std::nullopt;
    std::int32_t bufferSize = 0;
    std::int32_t sensitivity = 8;
    // In tenths of a second.
    std::int32_t delay = 10;
    std::int32_t rideMinutes = 60;
    bool lengthFilter = false;
    // The sound input chosen, by the sound server's name of it; empty for the server's default.
    std::string input = {};
    // The event's name for the results sheet's title: one line, at most kMaxEventName bytes.
    std::string eventName = {};
    // The live results on the local network: served or not, on which port, and on which of the
    // machine's addresses ("" for all of them, else an IPv4 or IPv6 address's text).
    bool webResults = false;
    std::int32_t webPort = 8080;
    std::string webAddress = {};

    bool operator==(const Settings&) const = default;
};

inline constexpr std::size_t kMaxEventName = 200;
// The event name as a settings value can hold it: line breaks and other control characters become
// spaces, the ends are trimmed, and it is cut to kMaxEventName bytes at a character's boundary.
std::string CleanEventName(std::string_view text);

// The settings a file's text gives: a key that is missing or unreadable keeps its default, a value
// beyond its control's range takes the nearest end, and only the low 16 bits of the ride time count,
// taken as signed (the up-down's position is a 16-bit number). An input name the sound server could not
// have given is no choice.
Settings ParseSettings(std::string_view text);

// The text of a settings file with its keys set to `settings` (a position not given is not written; the
// input, the event name and the live results' keys only once given), every other line of `text` as it was.
std::string SettingsText(std::string_view text, const Settings& settings);

// The settings of "options.ini" in the working directory; the defaults when there is no such file. A
// file that cannot be read counts as one without keys. First removes the temporary files that killed
// copies of the program left in the working directory (see RemoveStaleTemporaries).
Settings ReadSettingsFile();

// Writes them into that file, keeping every other line of it, as WriteFileAtomically writes (in place
// where the folder takes no new file). On failure korvane::Error is thrown with a message in Russian
// that names the folder and the cause (see SettingsNotWritten); a symbolic link under the name is never
// written through.
void WriteSettingsFile(const Settings& settings);

// "Настройки не сохранены: файл «options.ini» в папке «<the working folder>» не записывается (<reason>)."
// and what to do about it; that the folder is gone, when it is.
std::string SettingsNotWritten(std::string_view reason);

}  // namespace korvane
