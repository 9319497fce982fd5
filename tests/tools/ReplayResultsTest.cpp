/*
 * Runs the replay command in process on one synthesized race and checks what it reports: standings
 * on standard output, the CSV export, warnings and exit status. The fixture writes the recording,
 * the numbers and a start list into a fresh folder for each test, and Run adds a test's own
 * options to the common ones. The expected standings come from a lap table typed in by hand, not
 * from the sound. Such a table holds stamped times only, so the exact columns are cut from both
 * CSVs before they are compared.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "export/ResultsCsv.h"
#include "replay/Replay.h"
#include "results/Columns.h"
#include "results/LapTable.h"
#include "results/Standings.h"
#include "ride/StartList.h"
#include "support/ClickTrack.h"
#include "support/TempDir.h"
#include "ui/StringGrid.h"

namespace korvane::replay {
namespace {

// The race of the replay's own tests: six clicks in 12 s, 7 and 12 typed ahead.
const std::vector<double> kClicks = {1.0, 2.5, 4.04, 6.2, 8.0, 9.53};
// One line per click, in order: the empty fourth line leaves the crossing at 6.2 s without a
// number, so 7 gets three laps and 12 two.
const char* const kNumbers = "7\n12\n7\n\n12\n7\n";

Standings NamedStandings(const StartList& riders) {
    // Columns come first here and in SetCell: 4 wide, 3 high with the header row. The rows below
    // are indexed the other way round.
    LapTable grid{4, 3};
    const std::vector<std::vector<std::string>> rows = {{"Участник №", "Круг 1", "Круг 2", "Круг 3"},
                                                        {"7", "00:00:01:09", "00:00:04:09", "00:00:09:59"},
                                                        {"12", "00:00:02:59", "00:00:08:09", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) grid.SetCell(c, r, rows[r][c]);
    Standings s = ComputeStandings(grid);
    NameCompetitors(s, riders);
    return s;
}

// A standings CSV without the two exact fields that end each line after the header.
std::string StampedFields(const std::string& csv) {
    std::string out;
    for (std::size_t at = 0, row = 0; at < csv.size(); ++row) {
        // Every line, the last included, must end in CR LF.
        const std::size_t end = csv.find("\r\n", at);
        std::string line = csv.substr(at, end - at);
        // Cuts at the second comma from the end: "...,00:00:03:20,,0:01.000,0:03.177" becomes
        // "...,00:00:03:20,". Counting from the end keeps the comma inside a quoted name out of
        // the way.
        if (row > 0) line.resize(line.rfind(',', line.rfind(',') - 1));
        out += line + "\n";
        at = end + 2;
    }
    return out;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

struct ReplayResults : ::testing::Test {
    ReplayResults() {
        test::ClickTrack::Of(12.0, kClicks).Write(dir.Path("race.wav"));
        test::TempDir::Write(dir.Path("numbers.txt"), kNumbers);
        // Windows-1251, semicolons, a header, a number given twice.
        test::TempDir::Write(dir.Path("riders.csv"),
                             "\xB9;\xD4\xC8\xCE\n7;\"\xA8\xEB\xEA\xE8\xED, "
                             "\xCF\xB8\xF2\xF0\"\n12;x\n12;\xD9\xF3\xEA\xE8\xED\xE0\n");
        // What the replay should make of riders.csv: for 12, the later of its two lines wins.
        riders.Set({"7", "Ёлкин, Пётр", ""});
        riders.Set({"12", "Щукина", ""});
    }

    Outcome Run(std::vector<std::string> extra) const {
        std::vector<std::string> args = {dir.Path("race.wav"), "--numbers", dir.Path("numbers.txt"),
                                         "--delay", "3"};
        // The extra options go last, so a case can end the command line with an option that lacks
        // its value.
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out;
        std::ostringstream err;
        const int status = ReplayMain(args, out, err);
        return {status, out.str(), err.str()};
    }

    test::TempDir dir;
    StartList riders;
};

TEST_F(ReplayResults, StandingsNameTheRidersOfTheStartList) {
    const Outcome o = Run({"--riders", dir.Path("riders.csv"), "--standings"});
    EXPECT_EQ(o.status, kReplayOk) << o.err;
    const std::string named = FormatNamedStandingsTsv(NamedStandings(riders));
    // Without this check a shorter output would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(o.out.size(), named.size());
    EXPECT_EQ(o.out.substr(o.out.size() - named.size()), named);
    EXPECT_NE(named.find("Место\tУчастник №\tИмя\tКругов"), std::string::npos);
    EXPECT_NE(named.find("1\t7\tЁлкин, Пётр\t3\t"), std::string::npos) << named;
    EXPECT_EQ(o.err, "korvane-replay: " + dir.Path("riders.csv") +
                         ": номер 12 указан дважды (строки 3 и 4): взята строка 4\n");
}

TEST_F(ReplayResults, CsvIsTheStandingsWithNames) {
    const Outcome o = Run({"--riders", dir.Path("riders.csv"), "--csv", dir.Path("results.csv")});
    EXPECT_EQ(o.status, kReplayOk) << o.err;
    const std::string csv = test::TempDir::Read(dir.Path("results.csv"));
    // The stamped columns as the lap table gives them; the exact ones measured from the sound, which
    // the lap table alone cannot give, so with no mark.
    EXPECT_EQ(StampedFields(csv), StampedFields(StandingsCsv(NamedStandings(riders), true)));
    // Rider 7 crossed at 1.0, 4.04 and 9.530023 s: the best exact lap is the first, 1.000, and the
    // mean is 9.530023 / 3 = 3.177. The name is quoted for its comma, and the leader's gap is
    // empty.
    EXPECT_NE(
        csv.find("\r\n1,7,\"Ёлкин, Пётр\",3,00:00:05:50,00:00:01:09,00:00:03:20,,0:01.000,0:03.177\r\n"),
        std::string::npos)
        << csv;
    EXPECT_EQ(csv.find('*'), std::string::npos) << csv;
}

TEST_F(ReplayResults, CsvWithoutAListHasNoNames) {
    const Outcome o = Run({"--csv", dir.Path("plain.csv")});
    EXPECT_EQ(o.status, kReplayOk) << o.err;
    const std::string csv = test::TempDir::Read(dir.Path("plain.csv"));
    EXPECT_EQ(StampedFields(csv), StampedFields(StandingsCsv(NamedStandings(StartList{}), false)));
    EXPECT_EQ(csv.find("Имя"), std::string::npos);
}

struct Failure {
    const char* name;
    std::vector<std::string> args;  // "DIR/" stands for the test's folder
    int status;
    const char* err;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name for the parameter.
void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

// WithParamInterface rather than TestWithParam, which would bring in a second ::testing::Test base
// beside the fixture's.
class ReplayResultsFailures : public ReplayResults, public ::testing::WithParamInterface<Failure> {};

TEST_P(ReplayResultsFailures, AreToldWithTheirStatus) {
    test::TempDir::Write(dir.Path("bad.csv"), "1;\"open\n");
    std::vector<std::string> args;
    // The folder exists only once the fixture is built, after the parameters were listed, so its
    // path is filled in here.
    for (std::string a : GetParam().args) args.push_back(a.rfind("DIR/", 0) == 0 ? dir.Path(a.substr(4)) : a);
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_NE(o.err.find(GetParam().err), std::string::npos) << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Replay, ReplayResultsFailures,
    ::testing::Values(
        Failure{"MissingStartList", {"--riders", "DIR/none.csv"}, kReplayBadInput, "none.csv does not exist"},
        Failure{
            "RefusedStartList", {"--riders", "DIR/bad.csv"}, kReplayBadInput, "the start list is refused: «"},
        Failure{"CsvIntoAMissingFolder",
                {"--csv", "DIR/missing/results.csv"},
                kReplayExportFailed,
                "Не удалось сохранить файл «"},
        // The core tests link no drawing: the command says it cannot make the PDF.
        Failure{
            "PdfWithoutTheDrawing", {"--pdf", "DIR/results.pdf"}, kReplayExportFailed, "cannot make the PDF"},
        Failure{"CsvWithoutAName", {"--csv"}, kReplayBadInput, "--csv wants a file name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::replay
