/*
 * Tells UTF-8 from Windows-1251 and turns the latter into UTF-8. Utf8OrWindows1251 tries the whole
 * text with IsUtf8 first; when that fails it splits the text into lines, weighs the lines that are
 * UTF-8 beyond ASCII against those that are no UTF-8, and converts either everything or only the
 * failing lines. The functions share nothing but the constant table for the code page's upper
 * half.
 */
#include "export/TextDecoding.h"

#include <cstdint>

namespace korvane {

namespace {

// Code points of 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Three bytes are enough: the callers pass only code points below 0x10000. U+0410 becomes 0xC0 |
// 0x10 and 0x80 | 0x10, that is 0xD0 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        int more = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            cp = b & 0x07;
        } else {
            // A continuation byte without a lead, 0xC0 or 0xC1 (which could only start overlong
            // forms), or a byte above 0xF4.
            return false;
        }
        // A sequence cut off by the end of the text; past this test the loop below reads within
        // bounds.
        if (i + static_cast<std::size_t>(more) >= bytes.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The lead byte alone does not rule these out: 0xE0 0x80 0x80 passes the loop with cp 0
        // and fails here, being below 0x800. Two bytes need no such test, since 0xC2 already gives
        // at least 0x80.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

std::string Windows1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80) {
            out += ch;
        } else if (b < 0xC0) {
            AppendUtf8(out, kHigh[b - 0x80]);
        } else {
            AppendUtf8(out, static_cast<char32_t>(0x0410 + (b - 0xC0)));
        }
    }
    return out;
}

namespace {

// The text's lines, each with its line end.
std::vector<std::string_view> LinesOf(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r') continue;
        // Takes the LF along with its CR; otherwise CR LF would count as two lines and shift the
        // line numbers reported.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        lines.push_back(bytes.substr(start, i + 1 - start));
        start = i + 1;
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

bool BeyondAscii(std::string_view line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

DecodedText Utf8OrWindows1251(std::string_view bytes) {
    if (IsUtf8(bytes)) return {std::string(bytes), {}};
    const std::vector<std::string_view> lines = LinesOf(bytes);
    std::size_t utf8 = 0;
    std::size_t other = 0;
    // Lines of ASCII alone read the same in both encodings, so they count for neither side.
    for (const std::string_view line : lines) {
        if (!IsUtf8(line)) {
            ++other;
        } else if (BeyondAscii(line)) {
            ++utf8;
        }
    }
    // A tie goes line by line: with 2 UTF-8 lines against 3 others the whole text is converted,
    // with 2 against 2 only the failing lines are.
    if (utf8 < other) return {Windows1251ToUtf8(bytes), {}};
    DecodedText out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (IsUtf8(lines[i])) {
            out.text += lines[i];
        } else {
            out.text += Windows1251ToUtf8(lines[i]);
            out.windows1251Lines.push_back(static_cast<int>(i) + 1);
        }
    }
    return out;
}

}  // namespace korvane
