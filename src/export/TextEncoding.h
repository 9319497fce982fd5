#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Cell texts are UTF-8; the exports need them in other encodings.

// UTF-16 for the workbook. A byte sequence that is not UTF-8 becomes U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Windows-1251 for the text file, through iconv. A character that code page lacks, and a byte
// sequence that is not UTF-8, becomes "?". Throws Error when the system has no such converter.
std::string Utf8ToWindows1251(std::string_view utf8);

}  // namespace korvane
