#include "app/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/IniFile.h"
#include "app/MainForm.h"
#include "io/AtomicFile.h"
#include "ui/Error.h"
#include "ui/EventLoop.h"

namespace korvane {

namespace {

const char* const kFileName = "options.ini";
const char* const kPath = "./options.ini";
const char* const kSection = "Options";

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
    return name == kFileName || name.ends_with(".txt") || name.ends_with(".xls");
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

void ReadSettings(MainForm& f) {
    // What copies of the program killed while writing left behind.
    RemoveStaleTemporaries(".", OurTarget);

    struct stat st {};
    if (::stat(kFileName, &st) != 0) return;
    const IniFile ini(ReadRegularFile(kPath).value_or(std::string()));

    const auto x = ReadKey(ini, "X");
    const auto y = ReadKey(ini, "Y");
    f.Window.SetLeft(x.value_or(f.Window.Left()));
    f.Window.SetTop(y.value_or(f.Window.Top()));
    // The view moves the window to a stored position instead of letting the desktop place it.
    if (x || y) f.Window.SetPositionSet(true);

    f.bufferSlider.SetPosition(ini.ReadInteger(kSection, "BufferSize", f.bufferSlider.Position()));
    f.sensitivitySlider.SetPosition(ini.ReadInteger(kSection, "Sensivity", f.sensitivitySlider.Position()));
    f.deadTimeSlider.SetPosition(ini.ReadInteger(kSection, "Delay", f.deadTimeSlider.Position()));
    // The up-down holds a 16-bit position: only the low 16 bits reach it, taken as signed.
    const std::int32_t rideTime = ini.ReadInteger(kSection, "RideTime", f.rideLengthSpinner.Position());
    f.rideLengthSpinner.SetPosition(static_cast<std::int16_t>(static_cast<std::uint16_t>(rideTime)));
    f.lengthFilterBox.SetChecked(ini.ReadBool(kSection, "FilterConst", f.lengthFilterBox.Checked()));
}

void WriteSettings(MainForm& f) {
    const Error failure(std::string("Unable to write to ") + kPath);
    // Nothing tells the user's own link from one planted to aim the write elsewhere.
    if (IsSymbolicLink(kPath))
        throw Error(std::string("Настройки не сохранены: «") + kPath +
                    "» — символьная ссылка, а через ссылку программа не пишет; ни ссылка, ни файл, на "
                    "который она указывает, не изменены");
    // The new file is the old one with the seven keys set, so an existing file must be read first:
    // one that is there but cannot be read is not replaced, or its other lines would be lost.
    IniFile ini;
    struct stat st {};
    if (::stat(kPath, &st) == 0) {
        const auto bytes = ReadRegularFile(kPath);
        if (!bytes) throw failure;
        ini = IniFile(*bytes);
    } else if (errno != ENOENT) {
        throw failure;
    }

    ini.WriteInteger(kSection, "X", f.Window.Left());
    ini.WriteInteger(kSection, "Y", f.Window.Top());
    ini.WriteInteger(kSection, "BufferSize", f.bufferSlider.Position());
    ini.WriteInteger(kSection, "Sensivity", f.sensitivitySlider.Position());
    ini.WriteInteger(kSection, "Delay", f.deadTimeSlider.Position());
    ini.WriteInteger(kSection, "RideTime", f.rideLengthSpinner.Position());
    ini.WriteBool(kSection, "FilterConst", f.lengthFilterBox.Checked());
    WriteFileAtomically(kPath, ini.Text());
}

// Closing never fails: a settings file that cannot be written is reported in the error box and the
// window closes all the same, so the program can always be ended from its window.
void MainForm::OnClose() {
    try {
        WriteSettings(*this);
    } catch (const std::exception& e) {
        Dialogs().ShowError(App.Title(), ui::ErrorBoxText(e.what()));
    }
    Journal.WindowClosing();
}

}  // namespace korvane
