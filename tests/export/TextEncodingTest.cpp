/*
 * Checks how UTF-8 text becomes Windows-1251 bytes and UTF-16 units, for well-formed and malformed
 * input. Two tables of cases drive the one-call converters, and each result is compared exactly. A
 * further test keeps one encoder over several appends, which all add to the same output string
 * while each reports only its own losses.
 */
#include "export/TextEncoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace korvane {
namespace {

struct Cp1251Case {
    const char* name;
    std::string utf8;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing case by its name instead
// of dumping the struct.
void PrintTo(const Cp1251Case& c, std::ostream* os) {
    *os << c.name;
}

class ToWindows1251 : public ::testing::TestWithParam<Cp1251Case> {};

TEST_P(ToWindows1251, ConvertsOrWritesAQuestionMark) {
    EXPECT_EQ(Utf8ToWindows1251(GetParam().utf8), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    TextEncoding, ToWindows1251,
    ::testing::Values(Cp1251Case{"Empty", "", ""},
                      Cp1251Case{"Ascii", "12\t00:01:05:32\r\n", "12\t00:01:05:32\r\n"},
                      Cp1251Case{"Cyrillic", "Участник №", "\xd3\xf7\xe0\xf1\xf2\xed\xe8\xea \xb9"},
                      Cp1251Case{"YoAndEuro", "Ёё€", "\xa8\xb8\x88"}, Cp1251Case{"GreekLetter", "aΩb", "a?b"},
                      Cp1251Case{"ChineseBetweenCyrillic", "я中я", "\xff?\xff"},
                      Cp1251Case{"EmojiIsOneCharacter", "1😀2", "1?2"},
                      Cp1251Case{"LatinWithAccent", "é", "?"},
                      Cp1251Case{"StrayContinuationBytes", std::string("a\x80\x80z"), "a??z"},
                      Cp1251Case{"TruncatedAtTheEnd", std::string("ok\xd0"), "ok?"},
                      Cp1251Case{"OverlongSlash", std::string("\xc0\xaf"), "??"},
                      // "/" and U+07FF in three bytes, where one and two are the only forms.
                      Cp1251Case{"OverlongSlashInThreeBytes", std::string("\xe0\x80\xaf"), "???"},
                      Cp1251Case{"OverlongTwoByteCharacterInThree", std::string("a\xe0\x9f\xbfz"), "a???z"},
                      Cp1251Case{"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return info.param.name; });

// One converter for many texts, as the file's cells are converted: each append says how many "?" it
// wrote, also after a text that had some.
TEST(TextEncoding, CountsTheQuestionMarksOfEachText) {
    Windows1251Encoder encoder;
    std::string out = "a";
    EXPECT_EQ(encoder.Append("я", out), 0u);
    EXPECT_EQ(encoder.Append("😀x🚲", out), 2u);
    EXPECT_EQ(encoder.Append(std::string("\x80"), out), 1u);
    // A question mark already in the text is copied and not counted as a loss.
    EXPECT_EQ(encoder.Append("?", out), 0u);
    EXPECT_EQ(encoder.Append("", out), 0u);
    EXPECT_EQ(encoder.Append("Ё", out), 0u);
    EXPECT_EQ(out, "a\xff?x???\xa8");
}

struct Utf16Case {
    const char* name;
    std::string utf8;
    std::u16string expected;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class ToUtf16 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(ToUtf16, Converts) {
    EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().expected);
}

// Each byte of a malformed sequence gives its own U+FFFD, so FF ED A0 80 yields four. U+1F600 does
// not fit one unit: less 0x10000 it is 0xF600, which splits into D83D and DE00.
INSTANTIATE_TEST_SUITE_P(
    TextEncoding, ToUtf16,
    ::testing::Values(Utf16Case{"Ascii", "Results", u"Results"}, Utf16Case{"Cyrillic", "Круг 1", u"Круг 1"},
                      Utf16Case{"ThreeBytes", "€", u"\u20AC"},
                      Utf16Case{"SurrogatePair", "😀", u"\xD83D\xDE00"},
                      Utf16Case{"BadBytes", std::string("a\xff\xed\xa0\x80z"), u"a\uFFFD\uFFFD\uFFFD\uFFFDz"},
                      Utf16Case{"OverlongSlashInThreeBytes", std::string("\xe0\x80\xaf"),
                                u"\uFFFD\uFFFD\uFFFD"},
                      Utf16Case{"SmallestThreeByteCharacter", std::string("\xe0\xa0\x80"), u"\u0800"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
