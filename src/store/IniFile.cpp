/*
 * Splits INI text into lines, each with its own ending, and scans those lines again on each read
 * or write, so there is no index to keep in step with the text. The constructor turns UTF-16LE
 * input into UTF-8 and Text turns it back, so the code between works on single bytes. Find locates
 * section and key for reading and writing alike; the integer and switch methods go through
 * ReadString and WriteString.
 */
#include "store/IniFile.h"

namespace korvane {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The section a header line opens, or nothing when the line is no header.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, close));
}

// The name of the key a line holds, or nothing for a header, a comment, a blank line or a line without
// a name and an equals sign.
std::optional<std::string_view> KeyName(std::string_view line) {
    // The trimmed copy only decides what kind of line this is. A semicolon further on starts no
    // comment: "a=1 ;x" has the value "1 ;x".
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '[' || trimmed.front() == ';') return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trim(line.substr(0, eq));
    if (name.empty()) return std::nullopt;
    return name;
}

// Expects a line that KeyName accepted, so an equals sign is there. Blanks are trimmed before the
// quotes come off, so blanks inside quotes survive; the size check keeps a lone quote from
// counting as both ends.
std::string_view KeyValue(std::string_view line) {
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// Shifts bind tighter than the bitwise or: the top bits join the lead byte and each later byte
// takes six, so U+0416 gives D0 96.
void PutUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE units as UTF-8; a surrogate without its partner becomes a three-byte sequence of its own,
// so that Utf8ToUtf16Le gives back every unit.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            // Each half carries ten bits of the offset above 0x10000: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = U+1F600. The extra step past the second half keeps it from being
            // written again.
            PutUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            PutUtf8(out, u);
        }
    }
    return out;
}

void PutUtf16Le(std::string& out, char32_t cp) {
    const auto put = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8 & 0xFF);
    };
    // Anything below 0x10000 goes out as one unit, unpaired surrogates too, which the round trip
    // depends on.
    if (cp < 0x10000) {
        put(cp);
    } else {
        put(0xD800 + ((cp - 0x10000) >> 10));
        put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

// The reverse of Utf16LeToUtf8. A byte that starts no sequence (only text written into the file by
// the program could hold one) becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, and 0 marks a byte that cannot start a sequence: 80 to
        // BF are continuation bytes, C0 and C1 could only encode ASCII in two bytes, and F5
        // upwards lies beyond U+10FFFF.
        const std::size_t length = b0 < 0x80    ? 1
                                   : b0 < 0xC2  ? 0
                                   : b0 < 0xE0  ? 2
                                   : b0 < 0xF0  ? 3
                                   : b0 <= 0xF4 ? 4
                                                : 0;
        bool whole = length > 0 && i + length <= text.size();
        char32_t cp = length == 1 ? b0 : length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            whole = (b & 0xC0) == 0x80;
            cp = cp << 6 | (b & 0x3F);
        }
        // F4 can still lead past U+10FFFF, hence the second test. Only one byte is skipped after a
        // failure, so a good character right behind a broken sequence is still read.
        if (!whole || cp > 0x10FFFF) {
            PutUtf16Le(out, 0xFFFD);
            ++i;
            continue;
        }
        PutUtf16Le(out, cp);
        i += length;
    }
    return out;
}

}  // namespace

IniFile::IniFile(std::string_view text) {
    // Declared outside the branch because `text` becomes a view of it and is read until the loop
    // below ends.
    std::string decoded;
    if (text.starts_with(kUtf16Mark)) {
        utf16_ = true;
        text.remove_prefix(kUtf16Mark.size());
        if (text.size() % 2 != 0) {
            strayByte_ = std::string(text.substr(text.size() - 1));
            text.remove_suffix(1);
        }
        decoded = Utf16LeToUtf8(text);
        text = decoded;
    }
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines_.push_back({std::string(text), ""});
            break;
        }
        // CR LF must be taken as one ending, or the LF would make an empty line of its own. A
        // final line ending adds no empty line after it, so Text gives back the same bytes.
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        const std::size_t endLength = crlf ? 2 : 1;
        lines_.push_back({std::string(text.substr(0, end)), std::string(text.substr(end, endLength))});
        text.remove_prefix(end + endLength);
    }
    if (!lines_.empty() && !lines_.front().end.empty()) newline_ = lines_.front().end;
}

std::optional<IniFile::Found> IniFile::Find(std::string_view section, std::string_view key) const {
    std::optional<Found> found;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line = lines_[i].text;
        if (const auto name = SectionName(line)) {
            // The next header of any name ends the search, so a second section of the same name is
            // not looked into.
            if (found) break;
            if (SameName(*name, section)) found = Found{i, i, std::nullopt};
            continue;
        }
        if (!found) continue;
        if (const auto name = KeyName(line)) {
            // Any key line moves this on, while comments and blank lines do not, so WriteString
            // puts a new key above the blank lines that close a section.
            found->lastKey = i;
            if (!found->key && SameName(*name, key)) found->key = i;
        }
    }
    return found;
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
    const auto found = Find(section, key);
    if (!found || !found->key) return std::nullopt;
    return std::string(KeyValue(lines_[*found->key].text));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    const auto text = ReadString(section, key);
    if (!text) return fallback;
    return ParseInteger(*text).value_or(fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::InsertLine(std::size_t at, std::string text) {
    // Only the last line can lack an ending; unless it gets one here, the new text would run on in
    // the same line.
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), newline_});
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const auto found = Find(section, key);
    if (!found) {
        InsertLine(lines_.size(), "[" + std::string(section) + "]");
        InsertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    if (!found->key) {
        InsertLine(found->lastKey + 1, std::string(key) + "=" + std::string(value));
        return;
    }
    std::string& text = lines_[*found->key].text;
    // Everything from the first non-blank after the equals sign is replaced, old quotes and
    // trailing blanks included: "Key = 'a' " set to 5 becomes "Key = 5".
    std::size_t start = text.find('=') + 1;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    text.replace(start, std::string::npos, value);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::Text() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.end;
    }
    if (!utf16_) return out;
    return std::string(kUtf16Mark) + Utf8ToUtf16Le(out) + strayByte_;
}

std::optional<std::int32_t> IniFile::ParseInteger(std::string_view text) {
    std::string buffer;
    // `buffer` lives outside this branch because `text` then views it. The prefix is recognised
    // only at the very start, so "-0x10" fails at its x while "-$10" gives -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        buffer = "$";
        buffer += text.substr(2);
        text = buffer;
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    }
    if (i == text.size()) return std::nullopt;

    // The negative limit is one greater, so "-2147483648" passes and "2147483648" does not.
    // Testing after each digit also keeps the 64-bit magnitude from overflowing on long input.
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], hex);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) return std::nullopt;
    }
    // Two's complement on 32 bits: a hexadecimal number is a bit pattern, so "$FFFFFFFF" is -1.
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation wraps without overflow, which covers 2147483648 too: its bits stay
    // 0x80000000, the lowest 32-bit integer.
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

}  // namespace korvane
