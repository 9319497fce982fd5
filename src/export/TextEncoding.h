#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Cell texts are UTF-8; the exports need them in other encodings.

// UTF-16 for the workbook. A byte sequence that is not UTF-8 becomes U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Windows-1251 through one iconv converter, for a file converted text by text. A character that code
// page lacks, and a byte sequence that is not UTF-8, becomes "?".
class Windows1251Encoder {
  public:
    // Throws Error when the system has no such converter.
    Windows1251Encoder();
    ~Windows1251Encoder();
    Windows1251Encoder(const Windows1251Encoder&) = delete;
    Windows1251Encoder& operator=(const Windows1251Encoder&) = delete;

    // Appends `utf8` converted to `out`; how many "?" stand for what could not be converted.
    std::size_t Append(std::string_view utf8, std::string& out);

  private:
    void* cd_;
};

// The whole text in Windows-1251 (Windows1251Encoder).
std::string Utf8ToWindows1251(std::string_view utf8);

}  // namespace korvane
