#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Files people bring in are UTF-8 or, from older Windows programs, Windows-1251; cells are UTF-8.

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes);
// Windows-1251 to UTF-8. The one byte that code page leaves undefined (0x98) becomes U+FFFD.
std::string Windows1251ToUtf8(std::string_view bytes);

// A text that is UTF-8 but for some lines, such as a list pasted together from two programs: each line
// that is no UTF-8 is read as Windows-1251 and named (from 1; LF, CR LF and a lone CR end a line). A text
// with fewer UTF-8 lines beyond ASCII than lines that are no UTF-8 is Windows-1251 as a whole: there
// the odd line is the one that only looks like UTF-8.
struct DecodedText {
    std::string text;
    std::vector<int> windows1251Lines;
};
DecodedText Utf8OrWindows1251(std::string_view bytes);

}  // namespace korvane
