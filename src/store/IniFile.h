#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// An INI file held as its lines, so that writing a value changes that one line and leaves every other
// byte of the file as it was, line endings included.
//
// The syntax read:
// - a line whose first non-blank character is "[" and that holds a "]" starts a section; its name runs
//   to the first "]", without surrounding blanks (a "[" line without "]" is neither a section nor a key);
// - a line whose first non-blank character is ";" is a comment;
// - any other line with "=" in a section is a key: the name before the first "=", the value after it,
//   both without surrounding blanks; a value wrapped in a matching pair of double or single quotes
//   loses the quotes;
// - section and key names are compared without regard to ASCII letter case;
// - only the first section of a name counts, and in it the first line of a key; later duplicates are
//   kept as they are and never read;
// - lines end in LF, CR LF or a lone CR; each line keeps its own ending, and added lines take the
//   file's first;
// - a file that starts with the byte-order mark FF FE is UTF-16LE text (as Windows saves "Unicode"):
//   it is read as that and written back as that, mark and all; any other file is 8-bit text, kept byte
//   for byte.
class IniFile {
  public:
    IniFile() = default;
    explicit IniFile(std::string_view text);

    // The value of the key, or nothing when the section or the key is missing.
    std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    // The key's integer (see ParseInteger), or `fallback` when it is missing or not an integer.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
    // The key's integer taken as a switch, non-zero for true; `fallback` when there is none.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Replaces the key's value where the key stands, keeping its spelling and the blanks before the
    // value; a missing key is added after the last key of its section, and a missing section at the
    // end of the file.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // The whole file as it now stands.
    std::string Text() const;

    // A value as a 32-bit integer: leading spaces, an optional sign, then decimal digits or hexadecimal
    // digits after "$", "x" or "X"; a value longer than two characters that starts with "0x" or "0X"
    // has those two read as "$". Nothing for anything else, and for a number beyond 32 bits: a decimal
    // number must lie within the signed range, a hexadecimal one within 8 digits' worth (so
    // "$FFFFFFFF" is -1).
    static std::optional<std::int32_t> ParseInteger(std::string_view text);

  private:
    struct Line {
        std::string text;  // without its ending
        std::string end;   // "\r\n", "\n", or "" for a last line without one
    };
    struct Found {
        std::size_t header;   // index of the section's line
        std::size_t lastKey;  // index of its last key line (the header when it has none)
        std::optional<std::size_t> key;
    };

    std::optional<Found> Find(std::string_view section, std::string_view key) const;
    void InsertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
    // A UTF-16LE file's lines are held in UTF-8 (unpaired surrogates included, so every file comes
    // back unit for unit); a last odd byte is kept as it was.
    bool utf16_ = false;
    std::string strayByte_;
    // The ending for added lines: the file's first, or CR LF for a new file.
    std::string newline_ = "\r\n";
};

}  // namespace korvane
