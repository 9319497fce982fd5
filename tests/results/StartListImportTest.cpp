/*
 * Checks that rider lists survive being read from and written to text. Most tests are
 * table-driven: a case holds either ready bytes or settings from which a helper builds the bytes,
 * ParseStartList turns them into a list, notes and an error, and the test compares these with what
 * the case expects. The writer and the expected list are built separately from the same riders, so
 * the two paths meet only in the comparison. Further tests send a list through StartListCsv and
 * back, or exercise StartList directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/TextEncoding.h"
#include "ride/StartList.h"
#include "results/StartListText.h"

namespace korvane {
namespace {

using Rider = StartList::Rider;

enum class Encoding { Utf8, Utf8Bom, Windows1251 };
enum class Quoting { AsNeeded, All };

// One generated file's settings. The name goes into the test's own name, so it must be unique in
// the suite and made of ASCII letters, digits or underscores, as GoogleTest demands.
struct FileCase {
    std::string name;
    Encoding encoding;
    char separator;
    bool header;
    Quoting quoting;
    std::string lineEnd;
};

// Riders whose fields need every rule of the format: the separators, quotes, a line break inside a
// field, Cyrillic with Ё, an empty name and an empty class.
const std::vector<Rider> kRiders = {
    {"7", "Ёлкин, Пётр", "Юниоры; «Старт»"},
    {"12", "Иванов \"Ваня\" Иван", "Команда\tА"},
    {"3", "Сидорова\nАнна", ""},
    {"101", "", "Open"},
    {"A5", "Smith, John", "Club \"X\""},
};

// Wraps a field in quotes and doubles each quote inside it, so a name holding "Ваня" in quotes is
// written with two quotes on either side of that word.
std::string Quote(const std::string& field, char sep, Quoting q) {
    // Only the file's own separator forces quotes: "Smith, John" is quoted in a comma file but
    // stays bare in a semicolon or tab file, which checks that the reader doesn't split on the
    // other separators.
    const bool need =
        q == Quoting::All || field.find_first_of(std::string("\"\r\n") + sep) != std::string::npos;
    if (!need) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Builds the whole text in UTF-8 first and converts it once at the end, so every encoding carries
// the same rows.
std::string FileOf(const FileCase& c, const std::vector<Rider>& riders) {
    std::string text;
    const auto line = [&](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The separator goes before every field but the first, so an empty field still keeps
            // its column: rider 101 in a comma file becomes 101,,Open.
            if (i > 0) text += c.separator;
            text += Quote(fields[i], c.separator, c.quoting);
        }
        text += c.lineEnd;
    };
    if (c.header) line({"№", "Фамилия Имя", "Команда"});
    for (const Rider& r : riders) line({r.number, r.name, r.team});
    // The cases cover every enumerator; the return after the switch serves control paths that fall
    // past it.
    switch (c.encoding) {
        case Encoding::Utf8:
            return text;
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case Encoding::Windows1251:
            // The system's converter writes the test's file: an independent check of our table.
            return Utf8ToWindows1251(text);
    }
    return text;
}

// What the list holds: sorted by number, names and classes on one line.
StartList Expected(const std::vector<Rider>& riders) {
    StartList list;
    // Each rider is copied because the loops below rewrite its text, while the caller's riders
    // must stay as they were written to the file.
    for (Rider r : riders) {
        // Working byte by byte can't damage Cyrillic, since in UTF-8 every byte of a multi-byte
        // character is 0x80 or above. "Сидорова\nАнна" comes out with a space in place of the
        // break.
        for (char& ch : r.name)
            if (ch == '\n' || ch == '\t') ch = ' ';
        for (char& ch : r.team)
            if (ch == '\n' || ch == '\t') ch = ' ';
        list.Set(r);
    }
    return list;
}

class StartListImportOf : public ::testing::TestWithParam<FileCase> {};

// Compares field by field instead of list by list, so a failure names the index and the field that
// differ.
TEST_P(StartListImportOf, ReadsEveryRiderAsWritten) {
    const FileCase& c = GetParam();
    std::vector<Rider> riders = kRiders;
    const StartListImport read = ParseStartList(FileOf(c, riders));
    // ASSERT ends the test here when there is no list, which the dereferences below depend on.
    ASSERT_TRUE(read.list) << read.error;
    // The streamed front() is evaluated only when the check fails, and then notes has at least one
    // entry.
    EXPECT_TRUE(read.notes.empty()) << read.notes.front();
    const StartList expected = Expected(riders);
    // Equal sizes must be established before the loop indexes both lists with one counter.
    ASSERT_EQ(read.list->Size(), expected.Size());
    for (std::size_t i = 0; i < expected.Size(); ++i) {
        EXPECT_EQ(read.list->Riders()[i].number, expected.Riders()[i].number) << i;
        EXPECT_EQ(read.list->Riders()[i].name, expected.Riders()[i].name) << i;
        EXPECT_EQ(read.list->Riders()[i].team, expected.Riders()[i].team) << i;
    }
}

// Makes 3 encodings × 3 separators × 2 header choices × 2 quotings = 36 cases.
std::vector<FileCase> AllFileCases() {
    std::vector<FileCase> cases;
    const std::pair<Encoding, const char*> encodings[] = {
        {Encoding::Utf8, "Utf8"}, {Encoding::Utf8Bom, "Utf8Bom"}, {Encoding::Windows1251, "Cp1251"}};
    const std::pair<char, const char*> separators[] = {{',', "Comma"}, {';', "Semicolon"}, {'\t', "Tab"}};
    for (const auto& [encoding, en] : encodings)
        for (const auto& [sep, sn] : separators)
            for (const bool header : {false, true})
                for (const Quoting q : {Quoting::AsNeeded, Quoting::All}) {
                    // The line ending follows the header choice, CRLF with a header and LF
                    // without, so both are covered without doubling the number of cases.
                    const std::string lineEnd = header ? "\r\n" : "\n";
                    // Every varied setting adds its own part, which keeps names unique, as in
                    // Utf8CommaHeaderQuotedAll. The ending "Quoted" stands for quoting only as
                    // needed.
                    cases.push_back({std::string(en) + sn + (header ? "Header" : "NoHeader") +
                                         (q == Quoting::All ? "QuotedAll" : "Quoted"),
                                     encoding, sep, header, q, lineEnd});
                }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, StartListImportOf, ::testing::ValuesIn(AllFileCases()),
                         [](const auto& info) { return info.param.name; });

struct TextCase {
    std::string name;
    std::string bytes;
    std::vector<Rider> riders;  // in order of number
    std::vector<std::string> notes;
};

class StartListTextOf : public ::testing::TestWithParam<TextCase> {};

// Notes are compared as a whole, so an unexpected extra note fails the case just as a missing one
// does.
TEST_P(StartListTextOf, GivesTheListAndTheNotes) {
    const TextCase& c = GetParam();
    const StartListImport read = ParseStartList(c.bytes);
    ASSERT_TRUE(read.list) << read.error;
    EXPECT_EQ(read.list->Riders(), c.riders);
    EXPECT_EQ(read.notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartListTextOf,
    ::testing::Values(
        TextCase{"DuplicateLaterWins",
                 "1;Первый\n2;Второй\n1;Первый заново\n",
                 {{"1", "Первый заново", ""}, {"2", "Второй", ""}},
                 {"номер 1 указан дважды (строки 1 и 3): взята строка 3"}},
        TextCase{"DuplicateCountsLinesOfQuotedBreaks",
                 "5,\"Два\nстроки\"\n5,Позже\n",
                 {{"5", "Позже", ""}},
                 {"номер 5 указан дважды (строки 1 и 3): взята строка 3"}},
        TextCase{"SemicolonWithCommasInEveryName",
                 "1;Иванов, Иван\n2;Петров, Пётр\n",
                 {{"1", "Иванов, Иван", ""}, {"2", "Петров, Пётр", ""}},
                 {}},
        TextCase{"TabWithCommasAndSemicolons",
                 "1\tА, Б; В\n2\tГ, Д; Е\n",
                 {{"1", "А, Б; В", ""}, {"2", "Г, Д; Е", ""}},
                 {}},
        TextCase{"PlainTextNumberThenName",
                 "Номер Имя\n12 Иванов Иван\n  7   Петров-Водкин К. С.\n3\n",
                 {{"3", "", ""}, {"7", "Петров-Водкин К. С.", ""}, {"12", "Иванов Иван", ""}},
                 {}},
        TextCase{"NumbersOnly", "3\n1\n2\n", {{"1", "", ""}, {"2", "", ""}, {"3", "", ""}}, {}},
        TextCase{"EmptyNamesKept", "4,,\n5, ,B\n", {{"4", "", ""}, {"5", "", "B"}}, {}},
        TextCase{"RowWithoutNumberLeftOut",
                 "1,Есть\n,Без номера\n\n  \n",
                 {{"1", "Есть", ""}},
                 {"строка 2: нет номера, строка пропущена"}},
        TextCase{"HeaderColumnsInAnyOrder", "Команда;Имя;Номер\nА;Иванов;9\n", {{"9", "Иванов", "А"}}, {}},
        TextCase{"HeaderInEnglish", "Bib,Name\n10,Ann\n", {{"10", "Ann", ""}}, {}},
        TextCase{"NameLikeAHeaderWordIsData", "1,Номеров\n", {{"1", "Номеров", ""}}, {}},
        TextCase{"SortedByNumberValue",
                 "10\n9\n010\nB\n",
                 {{"9", "", ""}, {"010", "", ""}, {"10", "", ""}, {"B", "", ""}},
                 {}},
        TextCase{"CrOnlyLineEnds", "1;А\r2;Б\r", {{"1", "А", ""}, {"2", "Б", ""}}, {}},
        TextCase{"SpacesTrimmed", "  8 ,  Петров  ,  X \n", {{"8", "Петров", "X"}}, {}},
        TextCase{"OwnExportReadBack",
                 "\xEF\xBB\xBFНомер,Имя,Класс/команда\r\n2,\"А, Б\",\r\n",
                 {{"2", "А, Б", ""}},
                 {}}),
    [](const auto& info) { return info.param.name; });

struct BadCase {
    std::string name;
    std::string bytes;
    std::string error;
};

class StartListRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(StartListRefuses, WithAClearMessage) {
    const StartListImport read = ParseStartList(GetParam().bytes);
    EXPECT_FALSE(read.list);
    EXPECT_EQ(read.error, GetParam().error);
}

// Inputs with zero bytes give their length, 6, because a plain literal would be cut at the first
// zero. The UTF-16 literal is split after \xFE so that the digit 1 isn't taken into the hex
// escape. Size cases exceed their limits: 65 bytes against 64, 5000 against 4096, and one byte
// over 4 MB. An unclosed quote is reported at the line where it opens, not at the end of the file.
INSTANTIATE_TEST_SUITE_P(
    Files, StartListRefuses,
    ::testing::Values(
        BadCase{"Empty", "", "в файле нет ни одного участника с номером"},
        BadCase{"OnlyAHeader", "Номер;Имя\r\n", "в файле нет ни одного участника с номером"},
        BadCase{"Binary", std::string("PK\x03\x04\0\0", 6), "это не текстовый файл"},
        BadCase{"Utf16",
                std::string("\xFF\xFE"
                            "1\0,\0",
                            6),
                "файл в кодировке UTF-16; сохраните его в UTF-8 или Windows-1251"},
        BadCase{"QuoteNeverClosed", "1,Иван\n2,\"Пётр\n3,Анна\n",
                "строка 2: кавычка открыта и не закрыта до конца файла"},
        BadCase{"SemicolonQuoteNeverClosed", "1;\"Иванов\n2;Петров\n",
                "строка 1: кавычка открыта и не закрыта до конца файла"},
        BadCase{"NumberTooLong", "1,А\n" + std::string(65, '9') + ",Б\n", "строка 2: номер длиннее 64 байт"},
        BadCase{"LineBreakInNumber", "\"1\n2\",А\n", "строка 1: в номере «1 2» перевод строки или табуляция"},
        BadCase{"FieldTooLong", "1," + std::string(5000, 'x') + "\n", "строка 1: поле длиннее 4096 байт"},
        BadCase{"TooBig", std::string(4 * 1024 * 1024 + 1, '1'),
                "файл больше 4 МБ: это не список участников"}),
    [](const auto& info) { return info.param.name; });

TEST(StartListImport, TooManyRidersIsRefused) {
    std::string text;
    // Every number is different, so no row replaces another and the count really passes the limit
    // by one.
    for (std::size_t i = 1; i <= kMaxRiders + 1; ++i) text += std::to_string(i) + "\n";
    const StartListImport read = ParseStartList(text);
    EXPECT_FALSE(read.list);
    EXPECT_EQ(read.error, "в файле больше 10000 участников");
}

TEST(StartListImport, ExportReadsBackTheSameList) {
    // Expected has already turned breaks and tabs into spaces, so the list can be compared whole
    // after the round trip.
    const StartList list = Expected(kRiders);
    const std::string csv = StartListCsv(list);
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFНомер,Имя,Класс/команда\r\n"));
    const StartListImport read = ParseStartList(csv);
    ASSERT_TRUE(read.list) << read.error;
    EXPECT_EQ(*read.list, list);
}

TEST(StartListImport, ExportKeepsFormulasOfAWebFormAsTextAndReadsThemBack) {
    StartList list;
    list.Set({"=1+1", "=HYPERLINK(\"http://example.invalid\";\"клик\")", "+7"});
    list.Set({"-5", "@SUM(A1)", "-"});
    // This text already starts with an apostrophe and an equals sign. Export adds a second
    // apostrophe; without it the cell would look the same as an exported "=не формула", and
    // reading back couldn't tell the two apart.
    list.Set({"8", "Петров", "'=не формула"});
    const std::string csv = StartListCsv(list);
    // The line breaks at both ends of the searched text pin the complete row. The apostrophe goes
    // inside the quotes, in front of the formula's sign, and the inner quotes are doubled as
    // usual.
    EXPECT_NE(csv.find("\r\n'=1+1,\"'=HYPERLINK(\"\"http://example.invalid\"\";\"\"клик\"\")\",'+7\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\r\n'-5,'@SUM(A1),'-\r\n"), std::string::npos) << csv;
    // A text that already began with an apostrophe before a formula's sign keeps it.
    EXPECT_NE(csv.find("\r\n8,Петров,''=не формула\r\n"), std::string::npos) << csv;
    const StartListImport read = ParseStartList(csv);
    ASSERT_TRUE(read.list) << read.error;
    EXPECT_EQ(*read.list, list);
}

struct MixedCase {
    const char* name;
    std::vector<bool> windows1251;  // for the header and each rider's line, whether it is Windows-1251
    std::string lineEnd;
    std::string note;  // "" when nothing is said
};

class StartListMixedEncoding : public ::testing::TestWithParam<MixedCase> {};

// A UTF-8 list with some lines pasted in from a Windows-1251 file: every line reads as its own bytes
// meant, the header stays a header, and the lines read as Windows-1251 are named.
TEST_P(StartListMixedEncoding, ReadsEachLineInItsOwnEncodingAndNamesTheOddOnes) {
    const MixedCase& c = GetParam();
    const auto encoded = [&c](std::size_t line, const std::string& text) {
        return c.windows1251[line] ? Utf8ToWindows1251(text + c.lineEnd) : text + c.lineEnd;
    };
    std::string bytes = encoded(0, "Номер;Имя;Команда");
    std::vector<Rider> riders;
    for (std::size_t i = 1; i < c.windows1251.size(); ++i) {
        // The Cyrillic name matters: a line of plain ASCII has the same bytes in both encodings,
        // so it couldn't show which one was used.
        riders.push_back({std::to_string(i), "Ёлкина Пётра " + std::to_string(i), "Юниоры"});
        bytes += encoded(i, riders.back().number + ";" + riders.back().name + ";Юниоры");
    }
    const StartListImport read = ParseStartList(bytes);
    ASSERT_TRUE(read.list) << read.error;
    EXPECT_EQ(*read.list, Expected(riders));
    if (c.note.empty()) {
        EXPECT_TRUE(read.notes.empty()) << read.notes.front();
    } else {
        EXPECT_EQ(read.notes, std::vector<std::string>{c.note});
    }
}

INSTANTIATE_TEST_SUITE_P(
    StartListImport, StartListMixedEncoding,
    ::testing::Values(
        MixedCase{
            "OneLine",
            {false, false, false, true, false},
            "\r\n",
            "строка 4 не в UTF-8, как остальной файл: прочитана как Windows-1251, проверьте в ней имена"},
        MixedCase{"TheHeaderAndALineCrEnds",
                  {true, false, false, false, true, false},
                  "\r",
                  "строки 1 и 5 не в UTF-8, как остальной файл: прочитаны как Windows-1251, проверьте в них "
                  "имена"},
        MixedCase{"ManyLines",
                  {false, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true, true,
                   false, false, false, false, false, false, false, false, false, false, false, false},
                  "\n",
                  "строки 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 и ещё 2 не в UTF-8, как остальной файл: прочитаны "
                  "как Windows-1251, проверьте в них имена"},
        MixedCase{"AllWindows1251", {true, true, true, true}, "\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Set returns true only when it replaces a rider with that number, and Remove only when there was
// one to remove. NameOf matches the whole number, so "2" doesn't find "20" and gives an empty
// name.
TEST(StartList, KeepsOrderOfNumberAndReplaces) {
    StartList list;
    EXPECT_FALSE(list.Set({"20", "Б", ""}));
    EXPECT_FALSE(list.Set({"3", "А", ""}));
    EXPECT_TRUE(list.Set({"20", "В", "К"}));
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list.Riders()[0].number, "3");
    EXPECT_EQ(list.NameOf("20"), "В");
    EXPECT_EQ(list.NameOf("2"), "");
    EXPECT_TRUE(list.Remove("3"));
    EXPECT_FALSE(list.Remove("3"));
    EXPECT_EQ(list.Size(), 1u);
}

}  // namespace
}  // namespace korvane
