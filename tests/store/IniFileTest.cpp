/*
 * Checks that an INI file can be read and changed without disturbing the rest of its text. Four
 * tables of cases drive integer parsing, reading, writing and the same work on UTF-16 files, and
 * two plain tests cover integers and switches. An IniFile is built from a file's bytes, looks keys
 * up by section and name, and gives the bytes back through Text. Written values are read again
 * through a new IniFile made from that text, so the check rests on what would be saved and not on
 * state left in the object.
 */
#include "store/IniFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace korvane {
namespace {

using std::nullopt;

struct IntegerCase {
    const char* name;
    // A std::string and not a plain pointer, so that a case can hold a NUL byte: EmbeddedNul
    // passes the length 2 to keep it.
    std::string text;
    std::optional<std::int32_t> value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const IntegerCase& row, std::ostream* os) {
    *os << row.name;
}

class ParseInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseInteger, ReadsTheValueOrNothing) {
    // The quotes make leading and trailing spaces visible in a failure message.
    EXPECT_EQ(IniFile::ParseInteger(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Spaces may lead but not trail, and a tab is refused. One sign may follow, then $, x or X for
// hexadecimal; the form 0x counts only at the very start, so "-x10" is -16 while "-0x10" is
// nothing. Hexadecimal fills the 32 bits as a pattern, which makes $FFFFFFFF -1 and $80000000
// INT_MIN, whereas decimal 2147483648 is out of range. Leading zeros do not count towards the
// length: $0000000000FF is 255, but $100000000 needs nine digits and is refused.
INSTANTIATE_TEST_SUITE_P(
    IniFile, ParseInteger,
    ::testing::Values(
        IntegerCase{"Zero", "0", 0}, IntegerCase{"Decimal", "45", 45},
        IntegerCase{"LeadingSpaces", "  -12", -12}, IntegerCase{"Plus", "+7", 7},
        IntegerCase{"Minus", "-7", -7}, IntegerCase{"NegativeZero", "-0", 0},
        IntegerCase{"DollarHex", "$1F", 31}, IntegerCase{"LowerXHex", "x1f", 31},
        IntegerCase{"UpperXHex", "X1F", 31}, IntegerCase{"ZeroXPrefix", "0x3C", 60},
        IntegerCase{"ZeroUpperXPrefix", "0X10", 16}, IntegerCase{"ZeroXOneDigit", "0x1", 1},
        IntegerCase{"ZeroXAlone", "0x", nullopt}, IntegerCase{"ZeroXAfterSpaces", "  0x10", nullopt},
        IntegerCase{"ZeroXAfterSign", "-0x10", nullopt}, IntegerCase{"SignThenX", "-x10", -16},
        IntegerCase{"SignThenDollar", "-$10", -16}, IntegerCase{"SpacesThenDollar", "  $A", 10},
        IntegerCase{"DollarThenZeroX", "$0x1", nullopt}, IntegerCase{"MaxInt", "2147483647", INT_MAX},
        IntegerCase{"MinInt", "-2147483648", INT_MIN}, IntegerCase{"JustOverMax", "2147483648", nullopt},
        IntegerCase{"JustUnderMin", "-2147483649", nullopt}, IntegerCase{"Overflow", "99999999999", nullopt},
        IntegerCase{"HugeOverflow", "99999999999999999999999999999", nullopt},
        IntegerCase{"LongLeadingZeros", "000000000000000000000000000012", 12},
        IntegerCase{"HexAllOnes", "$FFFFFFFF", -1}, IntegerCase{"HexTopBit", "$80000000", INT_MIN},
        IntegerCase{"HexNineDigits", "$100000000", nullopt},
        IntegerCase{"HexLeadingZeros", "$0000000000FF", 255},
        IntegerCase{"TrailingLetters", "12abc", nullopt},
        IntegerCase{"HexDigitsWithoutPrefix", "1F", nullopt}, IntegerCase{"Empty", "", nullopt},
        IntegerCase{"OnlySpaces", "   ", nullopt}, IntegerCase{"OnlySign", "-", nullopt},
        IntegerCase{"OnlyDollar", "$", nullopt}, IntegerCase{"TwoSigns", "+-5", nullopt},
        IntegerCase{"SpaceAfterSign", "- 5", nullopt}, IntegerCase{"TrailingSpace", "5 ", nullopt},
        IntegerCase{"LeadingTab", "\t5", nullopt}, IntegerCase{"Fraction", "1.5", nullopt},
        IntegerCase{"Word", "true", nullopt}, IntegerCase{"EmbeddedNul", std::string("5\0", 2), nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    std::string text;
    const char* key;
    // Empty when the key is not found, which is not the same as a key with an empty value.
    std::optional<std::string> value;
};

void PrintTo(const ReadCase& row, std::ostream* os) {
    *os << row.name;
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsTheValueAndKeepsTheText) {
    const ReadCase& c = GetParam();
    const IniFile ini(c.text);
    EXPECT_EQ(ini.ReadString("Options", c.key), c.value);
    // Reading must leave each byte as it was, odd line ends and NUL bytes included.
    EXPECT_EQ(ini.Text(), c.text);
}

// Names match in any case, and blanks around names and values are dropped, except inside a
// matching pair of quotes. The first section of a name and the first such key in it win:
// OnlyFirstSectionCounts finds nothing, though a second [Options] has X. CR LF, LF and a lone CR
// each end a line. In NulBytes the length 19 takes in both NUL bytes; the one after 5 stays in the
// value, so NUL is not trimmed as a blank.
INSTANTIATE_TEST_SUITE_P(
    IniFile, IniRead,
    ::testing::Values(
        ReadCase{"Simple", "[Options]\r\nX=5\r\n", "X", "5"},
        ReadCase{"LineFeedsOnly", "[Options]\nY=1\nX=5\n", "X", "5"},
        ReadCase{"NoFinalNewline", "[Options]\nX=5", "X", "5"},
        ReadCase{"SectionInOtherCase", "[OPTIONS]\nX=5\n", "X", "5"},
        ReadCase{"KeyInOtherCase", "[Options]\nrideTime=45\n", "RideTime", "45"},
        ReadCase{"BlanksAroundNamesAndValues", "  [ Options ]  \n\t X \t=\t 5 \t\n", "X", "5"},
        ReadCase{"DoubleQuotes", "[Options]\nX=\"  5\"\n", "X", "  5"},
        ReadCase{"SingleQuotes", "[Options]\nX='5'\n", "X", "5"},
        ReadCase{"MismatchedQuotes", "[Options]\nX=\"5'\n", "X", "\"5'"},
        ReadCase{"LoneQuote", "[Options]\nX=\"\n", "X", "\""},
        ReadCase{"EmptyValue", "[Options]\nX=\n", "X", ""},
        ReadCase{"EqualsInValue", "[Options]\nX=a=b\n", "X", "a=b"},
        ReadCase{"CommentedKey", "[Options]\n;X=5\n  ; X=6\n", "X", nullopt},
        ReadCase{"HashIsPartOfTheName", "[Options]\n#X=5\n", "#X", "5"},
        ReadCase{"KeyBeforeAnySection", "X=5\n[Options]\nY=1\n", "X", nullopt},
        ReadCase{"KeyInAnotherSection", "[Other]\nX=5\n[Options]\nY=1\n", "X", nullopt},
        ReadCase{"SectionEndsAtNextHeader", "[Options]\nY=1\n[Other]\nX=5\n", "X", nullopt},
        ReadCase{"LongerSectionName", "[Options2]\nX=5\n", "X", nullopt},
        ReadCase{"FirstDuplicateKeyWins", "[Options]\nX=1\nX=2\n", "X", "1"},
        ReadCase{"OnlyFirstSectionCounts", "[Options]\nY=1\n[Options]\nX=2\n", "X", nullopt},
        // The profile functions agree: without its "]" the line opens no section.
        ReadCase{"HeaderWithoutBracket", "[Options\nX=5\n", "X", nullopt},
        ReadCase{"HeaderWithoutBracketEndsNoSection", "[Options]\n[Other\nX=5\n", "X", "5"},
        ReadCase{"TextAfterHeader", "[Options] ; mine\nX=5\n", "X", "5"},
        ReadCase{"LineWithoutEquals", "[Options]\nX\nX=5\n", "X", "5"},
        ReadCase{"StrayCarriageReturn", "[Options]\r\nX=5\r\r\n", "X", "5"},
        ReadCase{"CarriageReturnsOnly", "[Options]\rY=1\rX=5\r", "X", "5"},
        ReadCase{"LoneCarriageReturnEndsTheKey", "[Options]\r\nX=5\rY=1\r\n", "X", "5"},
        ReadCase{"CarriageReturnsOnlyOtherSection", "[Other]\rX=5\r[Options]\rY=1\r", "X", nullopt},
        ReadCase{"NulBytes", std::string("[Options]\n\0=1\nX=5\0\n", 19), "X", std::string("5\0", 2)},
        ReadCase{"EmptyFile", "", "X", nullopt}, ReadCase{"NoSection", "X=5\n", "X", nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    std::string before;
    std::string after;
};

void PrintTo(const WriteCase& row, std::ostream* os) {
    *os << row.name;
}

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyThatKey) {
    IniFile ini(GetParam().before);
    // 244 is longer than the 5 it replaces in several cases, so what follows it has to shift
    // without loss.
    ini.WriteInteger("Options", "X", 244);
    EXPECT_EQ(ini.Text(), GetParam().after);
    // The default 0 differs from 244, so a key that could not be found again would show.
    EXPECT_EQ(IniFile(ini.Text()).ReadInteger("Options", "X", 0), 244);
}

// An existing value is replaced where it stands, with its quotes and trailing blanks, while the
// key's spelling and the blanks after "=" remain. A new key goes below the section's last key, or
// right below the header if there is none, so a comment such as ;X=1 ends up after it. A missing
// section goes to the end of the file, once an unfinished last line has been ended. New lines take
// the line ending the file uses, and an empty file gets CR LF.
INSTANTIATE_TEST_SUITE_P(
    IniFile, IniWrite,
    ::testing::Values(
        WriteCase{"NewFileHasCrLf", "", "[Options]\r\nX=244\r\n"},
        WriteCase{"ReplacesWhereItStands", "[Options]\r\nY=1\r\nX=5\r\nZ=2\r\n",
                  "[Options]\r\nY=1\r\nX=244\r\nZ=2\r\n"},
        WriteCase{"KeepsSpellingAndBlanks", "[OPTIONS]\n  x = 5  \n", "[OPTIONS]\n  x = 244\n"},
        WriteCase{"DropsQuotes", "[Options]\nX=\"5\"\n", "[Options]\nX=244\n"},
        WriteCase{"AddsAfterLastKeyOfSection", "[Options]\nY=1\n\n; next\n[Other]\nA=1\n",
                  "[Options]\nY=1\nX=244\n\n; next\n[Other]\nA=1\n"},
        WriteCase{"SectionWithoutKeys", "[Options]\n\n[Other]\n", "[Options]\nX=244\n\n[Other]\n"},
        WriteCase{"CommentIsNoKey", "[Options]\n;X=1\n", "[Options]\nX=244\n;X=1\n"},
        WriteCase{"AppendsMissingSection", "; mine\n[Other]\nA=1\n",
                  "; mine\n[Other]\nA=1\n[Options]\nX=244\n"},
        WriteCase{"AppendsAfterLineWithoutNewline", "[Other]\nA=1", "[Other]\nA=1\n[Options]\nX=244\n"},
        WriteCase{"AddsAfterKeyWithoutNewline", "[Options]\r\nY=1", "[Options]\r\nY=1\r\nX=244\r\n"},
        WriteCase{"ReplacedLastLineKeepsNoNewline", "[Options]\nX=1", "[Options]\nX=244"},
        WriteCase{"MixedEndingsStay", "[Options]\r\nY=1\nZ=2\r\n", "[Options]\r\nY=1\nZ=2\r\nX=244\r\n"},
        WriteCase{"OnlyFirstDuplicateReplaced", "[Options]\nX=1\nX=2\n", "[Options]\nX=244\nX=2\n"},
        WriteCase{"OnlyFirstSectionWritten", "[Options]\nY=1\n[Options]\nX=2\n",
                  "[Options]\nY=1\nX=244\n[Options]\nX=2\n"},
        WriteCase{"KeyBeforeSectionUntouched", "X=1\n", "X=1\n[Options]\nX=244\n"},
        WriteCase{"CarriageReturnsOnly", "[Options]\rY=1\rX=5\r", "[Options]\rY=1\rX=244\r"},
        WriteCase{"CarriageReturnsOnlyAddsWithThem", "[Options]\rY=1\r[Other]\rA=1",
                  "[Options]\rY=1\rX=244\r[Other]\rA=1"},
        WriteCase{"HeaderWithoutBracketIsNoSection", "[Options\nX=5\n", "[Options\nX=5\n[Options]\nX=244\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file as Windows saves it as "Unicode": the byte-order mark FF FE, then UTF-16LE units.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    // Goes by code unit, not by character: an emoji is simply its two surrogates in turn, and an
    // unpaired one passes through as well.
    for (const char16_t unit : text) {
        // The low byte goes first: X, 0x0058, becomes 58 00, and a Cyrillic И, 0x0418, becomes 18
        // 04.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

struct Utf16Case {
    const char* name;
    // Raw bytes with the mark included, so that a case can also hold what is not valid UTF-16.
    std::string before;
    std::optional<std::string> x;  // the value of X read from it
    std::string after;             // the file once X is 244
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class IniUtf16 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(IniUtf16, IsReadAndWrittenAsUtf16) {
    const Utf16Case& c = GetParam();
    IniFile ini(c.before);
    EXPECT_EQ(ini.ReadString("Options", "X"), c.x);
    // Compared before the write, so that a loss in decoding is not mistaken for a fault of
    // WriteInteger.
    EXPECT_EQ(ini.Text(), c.before);
    ini.WriteInteger("Options", "X", 244);
    EXPECT_EQ(ini.Text(), c.after);
    EXPECT_EQ(IniFile(ini.Text()).ReadInteger("Options", "X", 0), 244);
}

// A file with the mark stays UTF-16LE when written, even if the mark is all it holds. In
// UnpairedSurrogatesKept, D800 is a high half followed by "=", DC00 a low half with no high one
// before it, and DBFF a high half cut off by the line end; a strict conversion would reject or
// replace them. OddLastByteKept ends in half a unit, which must stay last, after the longer value.
INSTANTIATE_TEST_SUITE_P(
    IniFile, IniUtf16,
    ::testing::Values(
        Utf16Case{"KeyReplaced", Utf16Le(u"[Options]\r\nY=1\r\nX=5\r\n"), "5",
                  Utf16Le(u"[Options]\r\nY=1\r\nX=244\r\n")},
        Utf16Case{"CyrillicAndEmojiAroundItStay", Utf16Le(u"; Трасса 😀\r\n[Options]\r\nИмя=Пётр\r\n"),
                  std::nullopt, Utf16Le(u"; Трасса 😀\r\n[Options]\r\nИмя=Пётр\r\nX=244\r\n")},
        Utf16Case{"OnlyTheMark", Utf16Le(u""), std::nullopt, Utf16Le(u"[Options]\r\nX=244\r\n")},
        Utf16Case{"SectionAppended", Utf16Le(u"[Other]\nA=1\n"), std::nullopt,
                  Utf16Le(u"[Other]\nA=1\n[Options]\nX=244\n")},
        Utf16Case{"CarriageReturnsOnly", Utf16Le(u"[Options]\rX=5\r"), "5", Utf16Le(u"[Options]\rX=244\r")},
        // Broken files still come back unit for unit around the key.
        Utf16Case{"UnpairedSurrogatesKept", Utf16Le(u"[Options]\n\xD800=\xDC00\xDBFF\nX=5\n"), "5",
                  Utf16Le(u"[Options]\n\xD800=\xDC00\xDBFF\nX=244\n")},
        Utf16Case{"OddLastByteKept", Utf16Le(u"[Options]\nX=5\n") + "A", "5",
                  Utf16Le(u"[Options]\nX=244\n") + "A"},
        // A mark the other way round is no UTF-16LE file: 8-bit text, as any other.
        Utf16Case{"BigEndianMarkIsEightBit", "\xFE\xFF\n[Options]\nX=5\n", "5",
                  "\xFE\xFF\n[Options]\nX=244\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, IntegersAndSwitchesReadBackAsWritten) {
    IniFile ini;
    // Both ends of the range are here because INT_MIN has no positive counterpart in 32 bits, so
    // parsing the digits first and negating afterwards could overflow.
    const std::int32_t values[] = {INT_MIN, -1, 0, 1440, INT_MAX};
    for (const std::int32_t v : values) {
        ini.WriteInteger("Options", "V", v);
        // 7 is not among the values, so falling back to the default cannot pass for a good read.
        EXPECT_EQ(IniFile(ini.Text()).ReadInteger("Options", "V", 7), v);
    }
    // Each read is given the opposite of what was written as its default, so only the stored value
    // can satisfy it.
    ini.WriteBool("Options", "B", true);
    EXPECT_TRUE(IniFile(ini.Text()).ReadBool("Options", "B", false));
    ini.WriteBool("Options", "B", false);
    EXPECT_FALSE(IniFile(ini.Text()).ReadBool("Options", "B", true));
}

TEST(IniFile, ASwitchIsAnyNonZeroInteger) {
    const IniFile ini("[Options]\nTwo=2\nMinus=-1\nZero=0\nWord=true\n");
    EXPECT_TRUE(ini.ReadBool("Options", "Two", false));
    EXPECT_TRUE(ini.ReadBool("Options", "Minus", false));
    // A stored zero is a value and overrides the default, unlike a missing key.
    EXPECT_FALSE(ini.ReadBool("Options", "Zero", true));
    // The word true is no integer, so the default comes back, whichever it is.
    EXPECT_TRUE(ini.ReadBool("Options", "Word", true));
    EXPECT_FALSE(ini.ReadBool("Options", "Word", false));
    EXPECT_FALSE(ini.ReadBool("Options", "Missing", false));
}

}  // namespace
}  // namespace korvane
