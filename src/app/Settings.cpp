#include "app/Settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/IniFile.h"
#include "audio/InputChoice.h"
#include "io/AtomicFile.h"
#include "ui/Error.h"

namespace korvane {

namespace {

const char* const kFileName = "options.ini";
const char* const kPath = "./options.ini";
const char* const kSection = "Options";
const char* const kEventNameKey = "EventName";

// Whether the text is an address the live results can be served on.
bool IsAddress(const std::string& text) {
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, text.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// The bytes of a regular file, or nothing when it cannot be read. Anything else under the name (a
// folder, a pipe, a device) is refused without being opened for long, so that it can never block.
std::optional<std::string> ReadRegularFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.emplace();
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                bytes.reset();
                break;
            }
            if (n == 0) break;
            bytes->append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

// The names our temporary files are made for in the working folder: the settings file and the exports,
// whose names always end in the extension the export appends.
bool OurTarget(std::string_view name) {
    return name == kFileName || name.ends_with(".txt") || name.ends_with(".xls") || name.ends_with(".csv") ||
           name.ends_with(".pdf");
}

bool IsSymbolicLink(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::int32_t> ReadKey(const IniFile& ini, const char* key) {
    const auto text = ini.ReadString(kSection, key);
    return text ? IniFile::ParseInteger(*text) : std::nullopt;
}

}  // namespace

std::string CleanEventName(std::string_view text) {
    std::string out;
    for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > kMaxEventName) {
        std::size_t cut = kMaxEventName;
        // Back to the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

Settings ParseSettings(std::string_view text) {
    const IniFile ini(text);
    const Settings defaults;
    Settings s;
    s.left = ReadKey(ini, "X");
    s.top = ReadKey(ini, "Y");
    s.bufferSize = std::clamp(ini.ReadInteger(kSection, "BufferSize", defaults.bufferSize), 0, 10);
    s.sensitivity = std::clamp(ini.ReadInteger(kSection, "Sensivity", defaults.sensitivity), 1, 10);
    s.delay = std::clamp(ini.ReadInteger(kSection, "Delay", defaults.delay), 1, 10);
    // The up-down holds a 16-bit position: only the low 16 bits reach it, taken as signed.
    const std::int32_t rideTime = ini.ReadInteger(kSection, "RideTime", defaults.rideMinutes);
    s.rideMinutes =
        std::clamp<std::int32_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(rideTime)), 0, 1440);
    s.lengthFilter = ini.ReadBool(kSection, "FilterConst", defaults.lengthFilter);
    if (const auto input = ini.ReadString(kSection, "Input"); input && audio::ValidInputName(*input))
        s.input = *input;
    s.eventName = CleanEventName(ini.ReadString(kSection, kEventNameKey).value_or(""));
    s.webResults = ini.ReadBool(kSection, "WebResults", defaults.webResults);
    // A port no server can listen on is no choice: the default stands.
    const std::int32_t port = ini.ReadInteger(kSection, "WebPort", defaults.webPort);
    s.webPort = ValidWebPort(port) ? port : defaults.webPort;
    // Anything but an address serves on all of them, as the choice's first entry does.
    if (const auto address = ini.ReadString(kSection, "WebAddress"); address && IsAddress(*address))
        s.webAddress = *address;
    return s;
}

std::string SettingsText(std::string_view text, const Settings& s) {
    IniFile ini(text);
    if (s.left) ini.WriteInteger(kSection, "X", *s.left);
    if (s.top) ini.WriteInteger(kSection, "Y", *s.top);
    ini.WriteInteger(kSection, "BufferSize", s.bufferSize);
    ini.WriteInteger(kSection, "Sensivity", s.sensitivity);
    ini.WriteInteger(kSection, "Delay", s.delay);
    ini.WriteInteger(kSection, "RideTime", s.rideMinutes);
    ini.WriteBool(kSection, "FilterConst", s.lengthFilter);
    if (!s.input.empty()) ini.WriteString(kSection, "Input", s.input);
    // A file that never had an event name gets no empty key.
    const std::string eventName = CleanEventName(s.eventName);
    if (!eventName.empty() || ini.ReadString(kSection, kEventNameKey))
        ini.WriteString(kSection, kEventNameKey, eventName);
    const Settings defaults;
    if (s.webResults != defaults.webResults || s.webPort != defaults.webPort ||
        ini.ReadString(kSection, "WebResults") || ini.ReadString(kSection, "WebPort")) {
        ini.WriteBool(kSection, "WebResults", s.webResults);
        ini.WriteInteger(kSection, "WebPort", s.webPort);
    }
    if (s.webAddress != defaults.webAddress || ini.ReadString(kSection, "WebAddress"))
        ini.WriteString(kSection, "WebAddress", s.webAddress);
    return ini.Text();
}

Settings ReadSettingsFile() {
    // What copies of the program killed while writing left behind.
    RemoveStaleTemporaries(".", OurTarget);

    struct stat st {};
    if (::stat(kFileName, &st) != 0) return Settings{};
    return ParseSettings(ReadRegularFile(kPath).value_or(std::string()));
}

std::string SettingsNotWritten(std::string_view reason) {
    const char* const remedy =
        "Чтобы программа помнила настройки, запускайте её из папки, в которую можно записывать";
    // The folder in full: the operator may not know which folder the program was started in.
    std::error_code gone;
    const std::filesystem::path folder = std::filesystem::current_path(gone);
    if (gone)
        return std::string("Настройки не сохранены: папки, из которой запущена программа, больше нет. ") +
               remedy;
    return "Настройки не сохранены: файл «" + std::string(kFileName) + "» в папке «" + folder.string() +
           "» не записывается (" + std::string(reason) + "). " + remedy;
}

void WriteSettingsFile(const Settings& settings) {
    // Nothing tells the user's own link from one planted to aim the write elsewhere.
    if (IsSymbolicLink(kPath))
        throw Error(std::string("Настройки не сохранены: «") + kPath +
                    "» — символьная ссылка, а через ссылку программа не пишет; ни ссылка, ни файл, на "
                    "который она указывает, не изменены");
    // The new file is the old one with the keys set, so an existing file must be read first:
    // one that is there but cannot be read is not replaced, or its other lines would be lost.
    std::string text;
    struct stat st {};
    if (::stat(kPath, &st) == 0) {
        const auto bytes = ReadRegularFile(kPath);
        if (!bytes)
            throw Error(SettingsNotWritten(S_ISREG(st.st_mode)
                                               ? "он не читается, а его другие строки терять нельзя"
                                               : "под этим именем не файл, а другое"));
        text = *bytes;
    } else if (errno != ENOENT) {
        throw Error(SettingsNotWritten(WriteFailureReason(errno)));
    }
    try {
        WriteFileAtomically(kPath, SettingsText(text, settings));
    } catch (const FileWriteError& e) {
        throw Error(SettingsNotWritten(WriteFailureReason(e.Code())));
    }
}

}  // namespace korvane
