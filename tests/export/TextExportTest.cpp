/*
 * Exercises the save of the lap table as Windows-1251 text, from the button click to the bytes on
 * disk and the boxes shown. The fixture queues the save dialog's answer, clicks through the
 * message loop and lets the loop deliver the result; a test then looks at the recorded dialogs and
 * the temporary folder. Tests of the layout alone call LapTableText on a table of their own, which
 * needs no form. The case tables cover empty tables, file extensions, paths that cannot be written
 * and characters that the encoding lacks.
 */
#include "export/TextExport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "export/TextEncoding.h"
#include "results/LapTable.h"
#include "support/FormFixture.h"
#include "support/TempDir.h"
#include "ui/StringGrid.h"

namespace korvane {
namespace {

// The form with a folder for its files; clicks go through the loop, so an error reaches the error box.
struct TextExportFixture {
    // The answer has to be queued before the click, since the save dialog opens while the click is
    // handled; std::nullopt stands for a cancelled dialog. Without a button the text export is
    // clicked; the workbook test passes its own button. Where the export is refused before the
    // dialog, the answer simply stays unused.
    void Export(std::optional<std::string> answer, ui::Button* button = nullptr) {
        fx.dialogs.saveAnswers.push_back(std::move(answer));
        if (!button) button = &f.Ui().saveTextButton;
        fx.loop.Dispatch([button] { button->Click(); });
        // The file is written when the export's result comes back through the loop.
        fx.loop.ProcessMessages();
    }

    // Joins kind and text, so that one comparison checks which boxes appeared, in what order, and
    // that there were no others.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : fx.dialogs.boxes) texts.push_back(box.kind + ": " + box.text);
        return texts;
    }

    // The worked example: two competitors with their first laps.
    void FillExample() {
        // The counts include the heading row and the number column: two columns are the number and
        // one lap, three rows are the headings and two competitors. Cells outside these counts are
        // not touched, which the test of the hidden lap headers relies on.
        LapTable& g = f.Laps();
        g.SetColCount(2);
        g.SetRowCount(3);
        g.SetCell(1, 0, "Круг 1");
        g.SetCell(0, 1, "12");
        g.SetCell(1, 1, "00:01:05:32");
        g.SetCell(0, 2, "7");
        g.SetCell(1, 2, "00:01:09:84");
    }

    // The order matters: f refers to the form that fx owns, and members are initialised as
    // declared, so fx must stand before f.
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::TempDir dir;
};

// The name is chosen without an extension, so this also shows that ".txt" is added. Both files are
// compared as raw bytes, which covers the encoding, the TABs and the line ends.
TEST(TextExport, WritesTheWorkedExampleByteForByte) {
    TextExportFixture t;
    t.FillExample();
    t.Export(t.dir.Path("race"));
    EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{"message: Успешно сохранено!"});
    EXPECT_EQ(t.fx.dialogs.boxes[0].title, "Korvane v0.7");
    EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"race.txt"});
    EXPECT_EQ(test::TempDir::Read(t.dir.Path("race.txt")),
              test::TempDir::Read(KORVANE_TESTDATA "/lap_table_example.txt"));
}

// The README shows the file of its replay example as it is, TABs and all: the lap table of riders 7 (three
// laps) and 12 (two).
TEST(TextExport, IsTheFileTheReadmeShows) {
    // The README is found relative to the test data folder, so moving either one breaks this test.
    std::istringstream readme(test::TempDir::Read(KORVANE_TESTDATA "/../../README.md"));
    std::string line;
    // The loop stops at the sentence that introduces the example. If the sentence is missing, the
    // last getline fails and leaves the stream false, which the assertion below reports.
    while (std::getline(readme, line) &&
           line.find("The same lap table in the file, TABs as they are:") == std::string::npos) {
    }
    ASSERT_TRUE(readme) << "no example of the file in the README";
    // Skips the one line between the sentence and the example.
    std::getline(readme, line);
    // Gathers the lines indented by four spaces, without the indent, up to the first line that
    // lacks it. getline drops the line feed, so "\r\n" is put back to match the line ends of
    // LapTableText. A change of the indent in the README would leave this text short or empty.
    std::string shown;
    while (std::getline(readme, line) && line.rfind("    ", 0) == 0) shown += line.substr(4) + "\r\n";

    LapTable table{4, 3};
    // Rider 12 has two laps, so the last row is one entry shorter and its fourth cell is left
    // unset.
    const std::vector<std::vector<std::string>> cells = {
        {"Участник №", "Круг 1", "Круг 2", "Круг 3"},
        {"7", "00:00:01:09", "00:00:04:09", "00:00:09:59"},
        {"12", "00:00:02:59", "00:00:08:09"},
    };
    // The vectors are indexed by row and then column, while SetCell takes the column first.
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t c = 0; c < cells[r].size(); ++c)
            table.SetCell(static_cast<int>(c), static_cast<int>(r), cells[r][c]);
    }
    // LapTableText returns UTF-8, the encoding of these literals, so the comparison needs no
    // conversion to Windows-1251.
    EXPECT_EQ(shown, LapTableText(table));
}

// fill changes the table of a newly made form; written tells whether the export should then
// produce a file.
struct EmptyCase {
    const char* name;
    std::function<void(LapTable&)> fill;
    bool written;
};

class EmptyTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyTest, DecidesWhetherThereIsAnythingToWrite) {
    TextExportFixture t;
    GetParam().fill(t.f.Laps());
    t.Export(t.dir.Path("race"));
    if (GetParam().written) {
        EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{"message: Успешно сохранено!"});
        EXPECT_EQ(t.fx.dialogs.shownSaveDialogs.size(), 1u);
        EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"race.txt"});
    } else {
        // The refusal comes before the save dialog: a single message, no dialog and an empty
        // folder.
        ASSERT_EQ(t.fx.dialogs.boxes.size(), 1u);
        EXPECT_EQ(t.fx.dialogs.boxes[0].kind, "message");
        EXPECT_EQ(t.fx.dialogs.boxes[0].title, "Korvane v0.7");
        EXPECT_EQ(t.fx.dialogs.boxes[0].text, "Нефиг писать!");
        EXPECT_TRUE(t.fx.dialogs.shownSaveDialogs.empty());
        EXPECT_TRUE(t.dir.Names().empty());
    }
}

// The row count decides as well as the cells. A single competitor with a number but no lap is
// refused, yet ThreeEmptyRows, which sets four rows and fills no cell, is written, and so are two
// competitors without laps.
INSTANTIATE_TEST_SUITE_P(TextExport, EmptyTest,
                         ::testing::Values(EmptyCase{"AsAfterReset", [](LapTable&) {}, false},
                                           EmptyCase{"OneCompetitorWithAFirstLap",
                                                     [](LapTable& g) {
                                                         g.SetColCount(2);
                                                         g.SetCell(0, 1, "12");
                                                         g.SetCell(1, 1, "00:01:05:32");
                                                     },
                                                     true},
                                           EmptyCase{"OneCompetitorNumberOnly",
                                                     [](LapTable& g) {
                                                         g.SetColCount(2);
                                                         g.SetCell(0, 1, "12");
                                                     },
                                                     false},
                                           EmptyCase{"TwoCompetitorsWithoutLaps",
                                                     [](LapTable& g) {
                                                         g.SetRowCount(3);
                                                         g.SetCell(0, 1, "12");
                                                         g.SetCell(0, 2, "7");
                                                     },
                                                     true},
                                           EmptyCase{"ThreeEmptyRows", [](LapTable& g) { g.SetRowCount(4); },
                                                     true}),
                         [](const auto& info) { return info.param.name; });

// With C = 2 columns and R = 2 rows, the text covers columns 0 to C + 1 and rows 0 to R + 1, four
// of each; column 4 and row 4 are left out. In the heading row one TAB follows each cell. In the
// other rows two TABs follow the number and one follows each further cell, so the row of "77" is
// the number and five TABs.
TEST(TextExport, ReadsTheCellsBeyondTheCountsAsStored) {
    LapTable g{2, 2};
    g.SetCell(0, 0, "Участник №");
    g.SetCell(1, 0, "Круг 1");
    g.SetCell(0, 1, "12");
    g.SetCell(1, 1, "00:01:05:32");
    g.SetCell(2, 1, "x");   // column C
    g.SetCell(3, 0, "y");   // column C + 1
    g.SetCell(0, 2, "77");  // row R
    g.SetCell(3, 3, "z");   // row R + 1, column C + 1
    g.SetCell(4, 1, "not read");
    g.SetCell(0, 4, "not read");
    EXPECT_EQ(LapTableText(g),
              "Участник №\tКруг 1\t\ty\t\r\n"
              "12\t\t00:01:05:32\tx\t\t\r\n"
              "77\t\t\t\t\t\r\n"
              "\t\t\t\tz\t\r\n");
}

// Only the first character of a cell counts: "=", "-", "+", "@" or a TAB brings the apostrophe,
// while "7-" with its minus at the end stays as it is. The times begin with a digit and are
// unchanged.
TEST(TextExport, PutsAnApostropheBeforeACellThatBeginsLikeAFormulaAndChangesNothingElse) {
    LapTable g{2, 6};
    g.SetCell(0, 0, "Участник №");
    g.SetCell(1, 0, "Круг 1");
    const char* numbers[] = {"=1+1", "-5", "+3", "@4", "\t6"};
    for (int r = 1; r <= 5; ++r) {
        g.SetCell(0, r, numbers[r - 1]);
        g.SetCell(1, r, "00:01:0" + std::to_string(r) + ":00");
    }
    // Row 6 lies just past the six rows counted, 0 to 5, and is still written as the first of the
    // two extra rows.
    g.SetCell(0, 6, "7-");
    EXPECT_EQ(LapTableText(g),
              "Участник №\tКруг 1\t\t\t\r\n"
              "'=1+1\t\t00:01:01:00\t\t\t\r\n"
              "'-5\t\t00:01:02:00\t\t\t\r\n"
              "'+3\t\t00:01:03:00\t\t\t\r\n"
              "'@4\t\t00:01:04:00\t\t\t\r\n"
              "'\t6\t\t00:01:05:00\t\t\t\r\n"
              "7-\t\t\t\t\t\r\n"
              "\t\t\t\t\t\r\n");
}

// The table is first filled with five columns and four rows, then reset and refilled with two
// columns and three rows. The reset empties the competitors' cells but leaves the lap headings
// stored. The export reads two columns past the count, so "Круг 2" and "Круг 3" appear, while
// "Круг 4" in column 4 is out of its reach.
TEST(TextExport, ShowsTheLapHeadersThatTheResetHid) {
    TextExportFixture t;
    LapTable& g = t.f.Laps();
    g.SetColCount(5);
    g.SetRowCount(4);
    for (int k = 1; k <= 4; ++k) g.SetCell(k, 0, "Круг " + std::to_string(k));
    // Each cell gets a value of its own, such as "32" for column 2 of row 3, so anything that
    // survived the reset could be traced to its cell.
    for (int r = 1; r <= 3; ++r)
        for (int k = 0; k <= 4; ++k) g.SetCell(k, r, std::to_string(r * 10 + k));
    t.f.Ui().resetButton.Click();
    t.FillExample();
    t.Export(t.dir.Path("race"));
    EXPECT_EQ(test::TempDir::Read(t.dir.Path("race.txt")),
              // "Участник №", "Круг 1", "Круг 2", "Круг 3" in Windows-1251.
              "\xd3\xf7\xe0\xf1\xf2\xed\xe8\xea \xb9\t\xca\xf0\xf3\xe3 1\t\xca\xf0\xf3\xe3 "
              "2\t\xca\xf0\xf3\xe3 3\t\r\n"
              "12\t\t00:01:05:32\t\t\t\r\n"
              "7\t\t00:01:09:84\t\t\t\r\n"
              "\t\t\t\t\t\r\n"
              "\t\t\t\t\t\r\n");
}

// chosen is the name the dialog returns, within the test folder; written is the only name the
// folder may hold afterwards.
struct ExtensionCase {
    const char* name;
    const char* chosen;
    const char* written;
};

class TextExtension : public ::testing::TestWithParam<ExtensionCase> {};

// The extension is added only to a name that lacks it, whatever its letter case; the dialog keeps the
// name as chosen and its title ends in no colon.
TEST_P(TextExtension, IsAddedOnlyWhenTheNameLacksIt) {
    TextExportFixture t;
    t.FillExample();
    t.Export(t.dir.Path(GetParam().chosen));
    // This cancelled export writes nothing. It opens the dialog again to show which name it now
    // starts with: the one chosen before, without the added ".txt".
    t.Export(std::nullopt);
    EXPECT_EQ(t.dir.Names(), std::vector<std::string>{GetParam().written});
    // Each entry is the dialog's name, its title and the file name it opened with, parted by "|".
    // The first opening offers "result".
    EXPECT_EQ(t.fx.dialogs.shownSaveDialogs,
              (std::vector<std::string>{"textSaveDialog|Сохранить файл|result",
                                        "textSaveDialog|Сохранить файл|" + t.dir.Path(GetParam().chosen)}));
    EXPECT_EQ(t.f.Ui().textSaveDialog.Filter(), "txt|.txt");
}

// Only the end of the name is compared, ignoring case: "race.txt.bak" ends in ".bak" and becomes
// "race.txt.bak.txt", and "race.csv" keeps its own extension in front of the added one.
INSTANTIATE_TEST_SUITE_P(TextExport, TextExtension,
                         ::testing::Values(ExtensionCase{"Bare", "race", "race.txt"},
                                           ExtensionCase{"WithIt", "race.txt", "race.txt"},
                                           ExtensionCase{"WithItInCapitals", "RACE.TXT", "RACE.TXT"},
                                           ExtensionCase{"MixedCase", "race.Txt", "race.Txt"},
                                           ExtensionCase{"AnotherOne", "race.csv", "race.csv.txt"},
                                           ExtensionCase{"ItInTheMiddle", "race.txt.bak",
                                                         "race.txt.bak.txt"}),
                         [](const auto& info) { return info.param.name; });

// Unlike the refused empty table, the dialog does open here, and cancelling it brings no box at
// all.
TEST(TextExport, CancelWritesNothing) {
    TextExportFixture t;
    t.FillExample();
    t.Export(std::nullopt);
    EXPECT_EQ(t.fx.dialogs.shownSaveDialogs.size(), 1u);
    EXPECT_TRUE(t.fx.dialogs.boxes.empty());
    EXPECT_TRUE(t.dir.Names().empty());
}

// An existing file is replaced only when the operator says so; Enter answers No.
TEST(TextExport, AsksBeforeReplacingAnExistingFile) {
    // Each answer gets a new fixture, so that neither the boxes nor the files of the first pass
    // reach the second.
    for (const bool yes : {true, false}) {
        TextExportFixture t;
        // The old content is far longer than the new file of 75 bytes, so any of it left behind
        // after a replacement would show in the comparison.
        const std::string old(500, 'o');
        test::TempDir::Write(t.dir.Path("race.txt"), old);
        t.FillExample();
        t.fx.dialogs.answerYes = yes;
        t.Export(t.dir.Path("race"));
        // The operator chose "race", but the question names "race.txt": the check for an existing
        // file is made on the name with its extension. After a No the question is the only box,
        // and the old bytes stay.
        std::vector<std::string> expected{"question: Файл «" + t.dir.Path("race.txt") +
                                          "» уже есть. Заменить его?"};
        if (yes) expected.push_back("message: Успешно сохранено!");
        EXPECT_EQ(t.BoxTexts(), expected) << yes;
        // The next line reads the first box, so the test must stop here if there is none.
        ASSERT_FALSE(t.fx.dialogs.boxes.empty());
        EXPECT_TRUE(t.fx.dialogs.boxes[0].noByDefault);
        EXPECT_EQ(test::TempDir::Read(t.dir.Path("race.txt")),
                  yes ? test::TempDir::Read(KORVANE_TESTDATA "/lap_table_example.txt") : old);
    }
}

// reason is the part of the error text after the path, without its closing full stop, which the
// test adds.
struct UnwritableCase {
    const char* name;
    const char* chosen;  // within the test folder
    const char* reason;
    const char* existing;  // a folder made beforehand, or ""
};

class Unwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(Unwritable, ShowsTheErrorAndLeavesNoFile) {
    TextExportFixture t;
    const UnwritableCase& c = GetParam();
    // An empty string begins with its terminating zero, so the test is false and no folder is
    // made.
    if (*c.existing) std::filesystem::create_directory(t.dir.Path(c.existing));
    // Taken after the folder is made, so that the last check covers both cases: the failed save
    // adds no file, and a folder that stood there remains.
    const auto before = t.dir.Names();
    t.FillExample();
    t.Export(t.dir.Path(c.chosen));
    ASSERT_EQ(t.fx.dialogs.boxes.size(), 1u);
    EXPECT_EQ(t.fx.dialogs.boxes[0].kind, "error");
    EXPECT_EQ(t.fx.dialogs.boxes[0].title, "Korvane v0.7");
    EXPECT_EQ(t.fx.dialogs.boxes[0].text,
              "Не удалось сохранить файл «" + t.dir.Path(c.chosen) + ".txt»: " + c.reason + ".");
    EXPECT_EQ(t.dir.Names(), before);
}

// In NameOfAFolder the chosen "race" becomes "race.txt", which is already a folder. The single
// error box also shows that no question about replacing it was asked.
INSTANTIATE_TEST_SUITE_P(
    TextExport, Unwritable,
    ::testing::Values(UnwritableCase{"NoSuchFolder", "missing/race", "нет такой папки", ""},
                      UnwritableCase{"NameOfAFolder", "race", "под этим именем уже есть папка", "race.txt"}),
    [](const auto& info) { return info.param.name; });

TEST(TextExport, WritesAQuestionMarkForACharacterWindows1251Lacks) {
    TextExportFixture t;
    t.FillExample();
    t.f.Laps().SetCell(0, 1, "Ω12ё");
    t.Export(t.dir.Path("race"));
    const std::string file = test::TempDir::Read(t.dir.Path("race.txt"));
    // The heading row takes 22 bytes: 10 for "Участник №", 6 for "Круг 1", four TABs and the line
    // end. The second row starts there and is also 22 long: 4 for the number, two TABs, 11 for the
    // time, three TABs and the line end. The lost Ω is "?", while ё has its byte B8.
    EXPECT_EQ(file.substr(22, 22), "?12\xb8\t\t00:01:05:32\t\t\t\r\n");
}

// note is empty where nothing is lost; the message must then be the plain one.
struct LostCase {
    const char* name;
    std::function<void(LapTable&)> fill;
    std::string note;  // what follows "Успешно сохранено!"
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostCharacters : public ::testing::TestWithParam<LostCase> {};

// Ends at the colon; each case adds its own lines for the cells.
const std::string kLostIntro =
    "\n\nФайл записан в кодировке Windows-1251, а в ней нет некоторых знаков: вместо каждого из них в "
    "файле стоит «?». Такие знаки были в ячейках:";

// The file keeps its "?"; the message after the save names the cells that lost characters, as the
// operator typed them, so that two emoji that became the same "?" can be told apart.
TEST_P(LostCharacters, AreNamedAfterTheSave) {
    TextExportFixture t;
    t.FillExample();
    GetParam().fill(t.f.Laps());
    // Computed from the table before the save, so the file must match the plain conversion
    // whatever the message says about the cells.
    const std::string expectedFile = Utf8ToWindows1251(LapTableText(t.f.Laps()));
    t.Export(t.dir.Path("race"));
    EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{"message: Успешно сохранено!" + GetParam().note});
    EXPECT_EQ(test::TempDir::Read(t.dir.Path("race.txt")), expectedFile);
}

// The message lists the cells row by row and quotes what was typed, not what the file holds: "=😀"
// appears without the apostrophe that the file puts before it. A long text is cut after 40
// characters, not bytes: 39 times "x" and the two-byte "Ж" are kept, then "…" stands for the rest.
INSTANTIATE_TEST_SUITE_P(
    TextExport, LostCharacters,
    ::testing::Values(
        LostCase{"TwoEmojiNumbers",
                 [](LapTable& g) {
                     g.SetCell(0, 1, "12😀");
                     g.SetCell(0, 2, "12🚲");
                 },
                 kLostIntro + "\n— номер «12😀»;\n— номер «12🚲»."},
        LostCase{"ATimeAndAHeading",
                 [](LapTable& g) {
                     // The headings come first in the list. A lap cell is then named by its
                     // competitor's number and its column's heading, here "7" and "Круг ①".
                     g.SetCell(1, 0, "Круг ①");
                     g.SetCell(1, 2, "00:01:09:84 ✓");
                 },
                 kLostIntro + "\n— заголовок «Круг ①»;\n— «00:01:09:84 ✓» у номера «7», в столбце «Круг ①»."},
        LostCase{"BeyondTheCountsAndWithoutANumber",
                 [](LapTable& g) {
                     // With the number cleared and no heading in that column, the cell is named by
                     // position. The row is its index, as the headings are row 0, but columns are
                     // counted from one: index 2 is column 3.
                     g.SetCell(0, 1, "");
                     g.SetCell(2, 1, "Ω");
                 },
                 kLostIntro + "\n— «Ω» в строке 1, в столбце 3."},
        LostCase{"ALongTextIsQuotedByItsBeginning",
                 [](LapTable& g) { g.SetCell(0, 2, std::string(39, 'x') + "ЖΩ" + std::string(100, 'y')); },
                 kLostIntro + "\n— номер «" + std::string(39, 'x') + "Ж…»."},
        LostCase{"AFormulaLikeNumberAsTyped", [](LapTable& g) { g.SetCell(0, 2, "=😀"); },
                 kLostIntro + "\n— номер «=😀»."},
        LostCase{"FiveNamedTheRestCounted",
                 [](LapTable& g) {
                     // Eight cells lose a character; five are named and 8 - 5 = 3 are counted,
                     // with the Russian plural for three.
                     g.SetRowCount(9);
                     for (int r = 1; r <= 8; ++r) g.SetCell(0, r, std::to_string(r) + "😀");
                 },
                 kLostIntro + "\n— номер «1😀»;\n— номер «2😀»;\n— номер «3😀»;\n— номер «4😀»;\n— номер «5😀»;"
                              "\n— и ещё 3 ячейки."},
        LostCase{"OneMore",
                 [](LapTable& g) {
                     // One cell remains after the five, which takes the singular "ячейка".
                     g.SetRowCount(7);
                     for (int r = 1; r <= 6; ++r) g.SetCell(0, r, std::to_string(r) + "😀");
                 },
                 kLostIntro + "\n— номер «1😀»;\n— номер «2😀»;\n— номер «3😀»;\n— номер «4😀»;\n— номер «5😀»;"
                              "\n— и ещё 1 ячейка."},
        LostCase{"ElevenMore",
                 [](LapTable& g) {
                     // Sixteen cells leave 11. Russian uses "ячеек" here although 11 ends in 1, so
                     // the form cannot be chosen by the last digit alone.
                     g.SetRowCount(17);
                     for (int r = 1; r <= 16; ++r) g.SetCell(0, r, std::to_string(r) + "😀");
                 },
                 kLostIntro + "\n— номер «1😀»;\n— номер «2😀»;\n— номер «3😀»;\n— номер «4😀»;\n— номер «5😀»;"
                              "\n— и ещё 11 ячеек."},
        LostCase{"CyrillicAndTheEuroSignAreHeld", [](LapTable& g) { g.SetCell(0, 2, "Ёё№€"); }, ""}),
    [](const auto& info) { return info.param.name; });

// The workbook holds every character: its save says only that it saved.
TEST(TextExport, TheWorkbookOfTheSameTableSaysOnlyThatItSaved) {
    // Takes the same emoji that brings a note in the text export, and clicks the workbook button
    // instead.
    TextExportFixture t;
    t.FillExample();
    t.f.Laps().SetCell(0, 1, "12😀");
    t.Export(t.dir.Path("race"), &t.f.Ui().saveWorkbookButton);
    EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{"message: Успешно сохранено!"});
    EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"race.xls"});
}

}  // namespace
}  // namespace korvane
