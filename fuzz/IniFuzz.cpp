// Feeds arbitrary bytes to the settings reader: the file must come back byte for byte when nothing is
// written, every value must parse as a second, independent reading of the integer rules says, and the
// seven keys written into any file must read back exactly.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/IniFile.h"

namespace {

using korvane::IniFile;

const char* const kKeys[] = {"X", "Y", "BufferSize", "Sensivity", "Delay", "RideTime", "FilterConst"};

void Check(bool ok) {
    if (!ok) std::abort();
}

// The integer rules once more, over std::from_chars.
std::optional<std::int32_t> ReferenceInteger(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
        base = 16;
        s.remove_prefix(1);
    }
    // from_chars would take a sign of its own here; the rules allow only one.
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFu) return std::nullopt;
        const auto bits = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    if (magnitude > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Check(IniFile::ParseInteger(text) == ReferenceInteger(std::string(text)));

    IniFile ini(text);
    Check(ini.Text() == text);

    std::uint32_t seed = 2166136261u;
    for (const char c : text) seed = (seed ^ static_cast<std::uint8_t>(c)) * 16777619u;

    std::int32_t values[7];
    for (int i = 0; i < 7; ++i) {
        const auto value = ini.ReadString("Options", kKeys[i]);
        if (value) Check(IniFile::ParseInteger(*value) == ReferenceInteger(*value));
        const std::int32_t read = ini.ReadInteger("Options", kKeys[i], -7);
        Check(!value || IniFile::ParseInteger(*value).value_or(-7) == read);
        // The ride time as the up-down takes it: any 32-bit value, cut to 16 bits.
        static_cast<void>(static_cast<std::int16_t>(static_cast<std::uint16_t>(read)));
        values[i] = static_cast<std::int32_t>(seed * static_cast<std::uint32_t>(i + 1)) >> (i * 4);
    }

    for (int i = 0; i < 7; ++i) ini.WriteInteger("oPTIONS", kKeys[i], values[i]);
    const std::string written = ini.Text();
    const IniFile reread(written);
    Check(reread.Text() == written);
    for (int i = 0; i < 7; ++i) Check(reread.ReadInteger("Options", kKeys[i], 0) == values[i]);

    // Writing the same values again changes nothing.
    for (int i = 0; i < 7; ++i) ini.WriteInteger("Options", kKeys[i], values[i]);
    Check(ini.Text() == written);
    return 0;
}
