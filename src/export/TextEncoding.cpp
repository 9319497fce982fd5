/*
 * Converts UTF-8 to UTF-16 and to Windows-1251, putting a replacement where a character cannot be
 * converted. Both ways use Decode, which measures the one character at a position: Utf8ToUtf16
 * walks the whole text with it, while Append leaves the work to iconv and calls it only where
 * iconv stops. The iconv descriptor lives as long as its encoder and serves each Append in turn.
 */
#include "export/TextEncoding.h"

#include <iconv.h>

#include <cerrno>

#include "ui/Error.h"

namespace korvane {

namespace {

// The bounds test is here so that Decode may ask for bytes past the end; `lo` and `hi` narrow the
// range where the lead byte demands it.
bool Continuation(std::string_view s, std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    if (i >= s.size()) return false;
    const auto c = static_cast<unsigned char>(s[i]);
    return c >= lo && c <= hi;
}

// The length of the well-formed UTF-8 sequence at `i` and its code point, or 0 when there is none.
std::size_t Decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!Continuation(s, i + 1)) return 0;
        cp = (char32_t{b0} & 0x1F) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // No overlong forms, no surrogates.
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!Continuation(s, i + 1, lo, hi) || !Continuation(s, i + 2)) return 0;
        cp = (char32_t{b0} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(s[i + 1])} & 0x3F) << 6 |
             (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // After 0xF0 a second byte below 0x90 would be an overlong form; after 0xF4 one above 0x8F
        // would pass U+10FFFF.
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!Continuation(s, i + 1, lo, hi) || !Continuation(s, i + 2) || !Continuation(s, i + 3)) return 0;
        cp = (char32_t{b0} & 0x07) << 18 | (char32_t{static_cast<unsigned char>(s[i + 1])} & 0x3F) << 12 |
             (char32_t{static_cast<unsigned char>(s[i + 2])} & 0x3F) << 6 |
             (static_cast<unsigned char>(s[i + 3]) & 0x3F);
        return 4;
    }
    return 0;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = Decode(utf8, i, cp);
        if (len == 0) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += len;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // A surrogate pair carries the 20 bits left: U+1F600 gives 0xF600, hence 0xD83D and
            // 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}

Windows1251Encoder::Windows1251Encoder() : cd_(iconv_open("WINDOWS-1251", "UTF-8")) {
    // iconv_open reports failure as -1, not null. Throwing here also keeps the destructor from
    // running, so iconv_close never gets that value.
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        throw Error("Нет преобразователя текста в кодировку Windows-1251");
}

Windows1251Encoder::~Windows1251Encoder() {
    iconv_close(static_cast<iconv_t>(cd_));
}

std::size_t Windows1251Encoder::Append(std::string_view utf8, std::string& out) {
    const iconv_t cd = static_cast<iconv_t>(cd_);
    // One byte per character at most, and every character takes at least one byte of UTF-8.
    const std::size_t start = out.size();
    out.resize(start + utf8.size());
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    // Taken after the resize, which may move the buffer; `out` must not be resized again while the
    // loop writes through `to`.
    char* to = out.data() + start;
    std::size_t toLeft = utf8.size();
    std::size_t replaced = 0;
    while (inLeft > 0) {
        // Even when it fails, iconv has moved the pointers and counts past what it converted, so
        // `in` stands at the offending character and the next round goes on from there.
        if (iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1)) break;
        // EILSEQ is a character that cannot be converted, EINVAL a sequence cut off at the end of
        // the input; anything else gives up, with `out` cut back to its old length.
        if (errno != EILSEQ && errno != EINVAL) {
            out.resize(start);
            throw Error("Не удалось преобразовать текст в кодировку Windows-1251");
        }
        // A character the code page lacks (or bytes that are no character at all): one "?" for it.
        char32_t cp = 0;
        // A valid character is skipped whole, a bad byte singly, so the loop always advances and
        // each "?" uses up at least one input byte, which keeps room in the output.
        const std::size_t len = Decode(utf8, static_cast<std::size_t>(in - utf8.data()), cp);
        const std::size_t skip = len ? len : 1;
        *to++ = '?';
        --toLeft;
        in += skip;
        inLeft -= skip;
        ++replaced;
    }
    // Cuts off the unused tail: a two-byte Cyrillic letter becomes one byte and leaves `toLeft` at
    // 1.
    out.resize(out.size() - toLeft);
    return replaced;
}

std::string Utf8ToWindows1251(std::string_view utf8) {
    std::string out;
    Windows1251Encoder().Append(utf8, out);
    return out;
}

}  // namespace korvane
