/*
 * Checks the workbook export around its writer: the choice of file name, the questions and
 * messages, and the limits of a sheet. The fixture queues a dialog answer, clicks the button
 * through the message loop and lets the loop deliver the result, after which the tests read the
 * recorded boxes and the folder. Of a written file only the opening signature and the size are
 * looked at. Two tests leave out the form and call CellNumber and the XlsWorkbook constructor
 * directly.
 */
#include "export/WorkbookExport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "export/XlsWorkbook.h"
#include "support/FormFixture.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

// What the cells hold is checked by reading the written files back with an independent reader
// (check_xls.py); these tests cover the handler around the writer.
struct WorkbookExportFixture {
    // Queue first, then click: the save dialog takes its answer during the click, and std::nullopt
    // cancels it. An export refused for its size leaves the answer unused.
    void Export(std::optional<std::string> answer) {
        fx.dialogs.saveAnswers.push_back(std::move(answer));
        fx.loop.Dispatch([this] { f.Ui().saveWorkbookButton.Click(); });
        // The file is written when the export's result comes back through the loop.
        fx.loop.ProcessMessages();
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : fx.dialogs.boxes) texts.push_back(box.kind + ": " + box.text);
        return texts;
    }

    // f refers to the form inside fx, so fx must be declared, and thus built, first.
    test::FormFixture fx;
    MainForm& f = *fx.form;
    test::TempDir dir;
};

// rfind with position 0 can match only at the very start, so this is a prefix test that also
// returns false for shorter or empty content. The eight bytes are the signature of a compound
// file, the container of an .xls workbook.
bool IsCompoundFile(const std::string& bytes) {
    return bytes.rfind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 0) == 0;
}

// The text export refuses a table in this state, while the workbook is written all the same.
TEST(WorkbookExport, SavesEvenTheEmptyTableAndSaysSo) {
    WorkbookExportFixture t;
    t.Export(t.dir.Path("results"));
    EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{"message: Успешно сохранено!"});
    EXPECT_EQ(t.fx.dialogs.boxes[0].title, "Korvane v0.7");
    EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"results.xls"});
    EXPECT_TRUE(IsCompoundFile(test::TempDir::Read(t.dir.Path("results.xls"))));
}

TEST(WorkbookExport, AddsXlsOnlyWhenMissingAndRemembersTheChosenName) {
    WorkbookExportFixture t;
    t.Export(t.dir.Path("results.xls"));
    t.Export(t.dir.Path("RESULTS2.XLS"));
    t.Export(t.dir.Path("results3"));
    // Cancelled on purpose: it adds no file, but the dialog it opens shows the name remembered
    // from the third export, "results3" without the added ".xls".
    t.Export(std::nullopt);
    EXPECT_EQ(t.dir.Names(), (std::vector<std::string>{"RESULTS2.XLS", "results.xls", "results3.xls"}));
    EXPECT_EQ(t.fx.dialogs.shownSaveDialogs,
              (std::vector<std::string>{"workbookSaveDialog|Сохранить файл|results",
                                        "workbookSaveDialog|Сохранить файл|" + t.dir.Path("results.xls"),
                                        "workbookSaveDialog|Сохранить файл|" + t.dir.Path("RESULTS2.XLS"),
                                        "workbookSaveDialog|Сохранить файл|" + t.dir.Path("results3")}));
    EXPECT_EQ(t.f.Ui().workbookSaveDialog.Filter(), "xls|.xls");
}

TEST(WorkbookExport, CancelWritesNothingAndSaysNothing) {
    WorkbookExportFixture t;
    t.Export(std::nullopt);
    EXPECT_EQ(t.fx.dialogs.shownSaveDialogs.size(), 1u);
    EXPECT_TRUE(t.fx.dialogs.boxes.empty());
    EXPECT_TRUE(t.dir.Names().empty());
}

TEST(WorkbookExport, ReplacesAnExistingFile) {
    WorkbookExportFixture t;
    // Much larger than the new workbook, so the size check below shows that no tail of the old
    // file is left.
    test::TempDir::Write(t.dir.Path("results.xls"), std::string(100000, 'o'));
    t.fx.dialogs.answerYes = true;
    t.Export(t.dir.Path("results"));
    EXPECT_EQ(t.BoxTexts(), (std::vector<std::string>{
                                "question: Файл «" + t.dir.Path("results.xls") + "» уже есть. Заменить его?",
                                "message: Успешно сохранено!"}));
    const std::string file = test::TempDir::Read(t.dir.Path("results.xls"));
    EXPECT_TRUE(IsCompoundFile(file));
    EXPECT_LT(file.size(), 100000u);
}

// The two failures are a missing folder and a folder that already bears the final name. Neither
// brings a question or a success message, and the folder is still a folder at the end.
TEST(WorkbookExport, AFailedSaveShowsTheErrorAndNoSuccess) {
    WorkbookExportFixture t;
    std::filesystem::create_directory(t.dir.Path("results.xls"));
    t.Export(t.dir.Path("missing/results"));
    t.Export(t.dir.Path("results"));
    EXPECT_EQ(t.BoxTexts(),
              (std::vector<std::string>{"error: Не удалось сохранить файл «" +
                                            t.dir.Path("missing/results.xls") + "»: нет такой папки.",
                                        "error: Не удалось сохранить файл «" + t.dir.Path("results.xls") +
                                            "»: под этим именем уже есть папка."}));
    EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"results.xls"});
    EXPECT_TRUE(std::filesystem::is_directory(t.dir.Path("results.xls")));
}

struct TooLargeCase {
    const char* name;
    int cols;
    int rows;
    const char* message;
};

class TooLarge : public ::testing::TestWithParam<TooLargeCase> {};

// Each case is one past a limit, 257 columns or 65537 rows, counting the heading row and the
// number column. The check comes before the dialog, so the operator is not asked for a name in
// vain.
TEST_P(TooLarge, IsRefusedBeforeTheDialogWithAClearMessage) {
    WorkbookExportFixture t;
    t.f.Laps().SetColCount(GetParam().cols);
    t.f.Laps().SetRowCount(GetParam().rows);
    t.Export(t.dir.Path("results"));
    EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{std::string("error: ") + GetParam().message});
    EXPECT_TRUE(t.fx.dialogs.shownSaveDialogs.empty());
    EXPECT_TRUE(t.dir.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    WorkbookExport, TooLarge,
    ::testing::Values(
        TooLargeCase{"Columns257", 257, 3,
                     "Таблица слишком широка для файла Excel: 257 столбцов, а лист вмещает не больше 256."},
        TooLargeCase{"Rows65537", 2, 65537,
                     "Таблица слишком длинна для файла Excel: 65537 строк, а лист вмещает не больше 65536."}),
    [](const auto& info) { return info.param.name; });

TEST(WorkbookExport, NamesTheCellWhoseTextIsTooLong) {
    WorkbookExportFixture t;
    t.f.Laps().SetColCount(30);
    t.f.Laps().SetRowCount(12);
    // Indexes start at 0: columns 0 to 25 are A to Z, 26 is AA and 27 is AB, and row index 11 is
    // row 12, hence AB12. The text is one character over the limit of 32767.
    t.f.Laps().SetCell(27, 11, std::string(32768, 'x'));
    t.Export(t.dir.Path("results"));
    EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{
                                "error: Текст ячейки AB12 слишком длинный для файла Excel: 32768 знаков, а "
                                "ячейка вмещает не больше 32767."});
    EXPECT_TRUE(t.fx.dialogs.shownSaveDialogs.empty());
}

// number is std::nullopt where the text must not be taken as a number.
struct NumberCase {
    const char* name;
    std::string text;
    std::optional<double> number;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberInACell : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberInACell, IsAWholeDecimalNumberOfAtMost15Digits) {
    EXPECT_EQ(CellNumber(GetParam().text), GetParam().number);
}

// Text counts as a number only if the number would show the same digits again: "007" would lose
// its zeros. Fifteen digits are the most that a double holds exactly for every value, so sixteen
// are refused. The NUL case passes its length, since the literal alone would end at "1" and be
// accepted.
INSTANTIATE_TEST_SUITE_P(
    WorkbookExport, NumberInACell,
    ::testing::Values(NumberCase{"Zero", "0", 0}, NumberCase{"RiderNumber", "105", 105},
                      NumberCase{"FifteenDigits", "999999999999999", 999999999999999.0},
                      NumberCase{"SixteenDigits", "1000000000000000", std::nullopt},
                      NumberCase{"LeadingZero", "007", std::nullopt},
                      NumberCase{"TwoZeros", "00", std::nullopt}, NumberCase{"Minus", "-1", std::nullopt},
                      NumberCase{"Plus", "+5", std::nullopt}, NumberCase{"Fraction", "1.5", std::nullopt},
                      NumberCase{"Exponent", "1e3", std::nullopt},
                      NumberCase{"TrailingSpace", "12 ", std::nullopt},
                      NumberCase{"LeadingSpace", " 12", std::nullopt},
                      NumberCase{"Time", "00:01:05:32", std::nullopt}, NumberCase{"Empty", "", std::nullopt},
                      NumberCase{"ArabicIndicDigits", "١٢", std::nullopt},
                      NumberCase{"EmbeddedNul", std::string("1\0", 2), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the TooLarge cases: the limits themselves are allowed. Each is tried with a
// single row or column, which keeps the sheet small.
TEST(WorkbookExport, TheLargestSheetIsAccepted) {
    EXPECT_NO_THROW(XlsWorkbook("Results", XlsWorkbook::kMaxRows, 1));
    EXPECT_NO_THROW(XlsWorkbook("Results", 1, XlsWorkbook::kMaxCols));
}

}  // namespace
}  // namespace korvane
