#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Files people bring in are UTF-8 or, from older Windows programs, Windows-1251; cells are UTF-8.

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes);
// Windows-1251 to UTF-8. The one byte that code page leaves undefined (0x98) becomes U+FFFD.
std::string Windows1251ToUtf8(std::string_view bytes);

}  // namespace korvane
