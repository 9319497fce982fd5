#include "store/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "io/AtomicFile.h"
#include "store/IniFile.h"
#include "store/SettingsSchema.h"
#include "ui/Error.h"

namespace korvane {

namespace {

const char* const kFileName = "options.ini";
const char* const kPath = "./options.ini";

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

// The setting as the file gives it: what its key holds, within what the setting can be; else its default.
SettingValue ReadSetting(const IniFile& ini, const SettingRow& row) {
    const std::optional<std::string> text = ini.ReadString(kSettingsSection, row.key);
    switch (row.type) {
        case SettingType::Position: {
            const auto number = text ? IniFile::ParseInteger(*text) : std::nullopt;
            return number ? SettingValue(*number) : SettingValue();
        }
        case SettingType::Number: {
            std::int32_t number =
                ini.ReadInteger(kSettingsSection, row.key, std::get<std::int32_t>(row.fallback));
            if (row.sixteenBits) number = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
            if (row.clamped) return std::clamp(number, row.range.low, row.range.high);
            return row.range.Holds(number) ? number : row.fallback;
        }
        case SettingType::Switch:
            return ini.ReadBool(kSettingsSection, row.key, std::get<bool>(row.fallback));
        case SettingType::Text: {
            std::string value = text.value_or(std::get<std::string>(row.fallback));
            if (row.clean) value = row.clean(value);
            return AcceptableText(row, value) ? SettingValue(value) : row.fallback;
        }
    }
    return row.fallback;
}

// The value as the file gets it: a text as the setting holds it.
SettingValue WrittenValue(const SettingRow& row, SettingValue value) {
    if (row.clean) value = row.clean(std::get<std::string>(value));
    return value;
}

bool IsWritten(const IniFile& ini, const SettingRow& row, const SettingValue& value) {
    switch (row.written) {
        case IniWrite::Always:
            return true;
        case IniWrite::WhenGiven:
            return !std::holds_alternative<std::monostate>(value);
        case IniWrite::WhenChosen:
            return value != row.fallback;
        case IniWrite::WhenChangedOrKept:
            return value != row.fallback || ini.ReadString(kSettingsSection, row.key).has_value();
    }
    return true;
}

void WriteSetting(IniFile& ini, const SettingRow& row, const SettingValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        ini.WriteInteger(kSettingsSection, row.key, *number);
    } else if (const auto* on = std::get_if<bool>(&value)) {
        ini.WriteBool(kSettingsSection, row.key, *on);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        ini.WriteString(kSettingsSection, row.key, *text);
    }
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
    Settings s;
    for (const SettingRow& row : SettingRows()) row.options.set(s, ReadSetting(ini, row));
    return s;
}

std::string SettingsText(std::string_view text, const Settings& s) {
    IniFile ini(text);
    const std::span<const SettingRow> rows = SettingRows();
    bool written = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingRow& row = rows[i];
        const SettingValue value = WrittenValue(row, row.options.get(s));
        // A group is decided at its first row, before any of its keys is written.
        if (row.group.empty()) {
            written = IsWritten(ini, row, value);
        } else if (i == 0 || rows[i - 1].group != row.group) {
            written = false;
            for (std::size_t k = i; k < rows.size() && rows[k].group == row.group; ++k)
                written = written || IsWritten(ini, rows[k], WrittenValue(rows[k], rows[k].options.get(s)));
        }
        if (written) WriteSetting(ini, row, value);
    }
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
