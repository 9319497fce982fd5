// Every output of a few fixed rides, byte for byte against the files kept under tests/golden/rides: the
// grids with their looks, the standings, every saved file, the live results, the information group,
// the settings file, the journal, and the ride its journal brings back into a fresh form.
// KORVANE_UPDATE_GOLDEN=1 writes the files from this build instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/GoldenRides.h"
#include "net/RaceJson.h"
#include "results/Columns.h"
#include "results/Standings.h"
#include "store/RidesFolder.h"
#include "support/FormFixture.h"
#include "support/GoldenFiles.h"
#include "support/TempDataHome.h"
#include "support/TempDir.h"
#include "support/TempWorkingDir.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::GoldenRide;

// A cell's text in quotes, TAB, CR, LF, quotes and backslashes escaped, so that every byte shows.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// The grid's counts, then one line per row up to two beyond the count (or `lastRow`, when further):
// the cells up to two columns beyond the count, those beyond it after a bar, the row's look and, for the
// pass log, the onset its pass keeps.
std::string GridDump(const ui::StringGrid& grid, int lastRow = 0, const Ride* ride = nullptr) {
    std::string out =
        "columns " + std::to_string(grid.ColCount()) + ", rows " + std::to_string(grid.RowCount()) + "\n";
    const int rows = std::max(grid.RowCount() + 1, lastRow);
    for (int row = 0; row <= rows; ++row) {
        out += "row " + std::to_string(row) + ":";
        for (int col = 0; col <= grid.ColCount() + 1; ++col) {
            if (col == grid.ColCount()) out += " |";
            out += " " + Quoted(grid.Cell(col, row));
        }
        if (grid.RowStruck(row)) out += " struck";
        if (!grid.RowNote(row).empty()) out += " note " + Quoted(grid.RowNote(row));
        if (const auto onset = ride ? ride->Row(row).onset : std::nullopt)
            out += " onset " + std::to_string(*onset);
        out += "\n";
    }
    return out;
}

std::string PassLogDump(const MainForm& f) {
    return "next pass row " + std::to_string(f.CurrentRide().NextRow()) + "\n" +
           GridDump(f.Ui().passLog, f.CurrentRide().NextRow() + 1, &f.CurrentRide());
}

std::string InformationDump(const MainForm& f) {
    return "best lap heading: " + f.Ui().bestLapCaption.Caption() +
           "\nbest lap: " + f.Ui().bestLapLabel.Caption() +
           "\nbest lap hint: " + Quoted(f.Ui().bestLapLabel.Hint()) +
           "\nbest lap rider: " + f.Ui().leaderLabel.Caption() +
           "\nleader: " + f.Ui().leaderCaption.Caption() +
           "\nleader name: " + f.Ui().leaderNameLabel.Caption() + "\n";
}

// Every box the form showed and every save dialog it opened, the scratch folder named SCRATCH.
std::string DialogsDump(const test::FakeDialogs& dialogs, const std::string& scratch) {
    std::string out;
    for (const auto& box : dialogs.boxes)
        out += box.kind + (box.noByDefault ? " (No by default)" : "") + ": " + Quoted(box.title) + " " +
               Quoted(box.text) + "\n";
    for (const std::string& shown : dialogs.shownSaveDialogs) out += "save dialog: " + Quoted(shown) + "\n";
    for (std::size_t at = 0; !scratch.empty() && (at = out.find(scratch, at)) != std::string::npos;)
        out.replace(at, scratch.size(), "SCRATCH");
    return out;
}

// The operator saves every file the window offers, each under `folder`; the outputs are the files
// written, by their names there (a file refused is no output).
void SaveEveryFile(test::FormFixture& fx, const test::TempDir& folder) {
    MainForm& f = *fx.form;
    const auto save = [&](const std::string& name, const auto& click) {
        fx.dialogs.saveAnswers.push_back(folder.Path(name));
        click();
        fx.loop.ProcessMessages();
        fx.dialogs.saveAnswers.clear();
    };
    save("text-export.txt", [&] { f.Ui().saveTextButton.Click(); });
    save("workbook.xls", [&] { f.Ui().saveWorkbookButton.Click(); });
    save("standings.csv",
         [&] { f.SaveThroughDialog(f.Ui().standingsCsvSaveDialog, [&f] { return f.StandingsCsvBuild(); }); });
    save("lap-table.csv",
         [&] { f.SaveThroughDialog(f.Ui().lapTableCsvSaveDialog, [&f] { return f.LapTableCsvBuild(); }); });
    save("start-list.csv",
         [&] { f.SaveThroughDialog(f.Ui().startListSaveDialog, [&f] { return f.StartListCsvBuild(); }); });
}

std::string OnlyJournalText() {
    std::string text;
    int journals = 0;
    for (const auto& e : fs::directory_iterator(RidesFolder()))
        if (e.path().extension() == ".journal") {
            text = test::ReadBytes(e.path());
            ++journals;
        }
    EXPECT_EQ(journals, 1);
    return text;
}

// What the ride gave while its form stood, then what a fresh form restores from its journal.
std::map<std::string, std::string> RideOutputs(const GoldenRide& ride) {
    test::UtcLocalTime utc;
    test::TempDataHome home;
    test::TempWorkingDir cwd;
    test::TempDir saved;
    std::map<std::string, std::string> out;
    {
        std::unique_ptr<test::FormFixture> fx = test::GoldenForm();
        MainForm& f = *fx->form;
        fx->loop.ProcessMessages();
        ride.play(*fx);
        fx->loop.ProcessMessages();
        out["pass-log.txt"] = PassLogDump(f);
        out["lap-table.txt"] = GridDump(f.Ui().lapTable);
        out["standings.tsv"] = FormatNamedStandingsTsv(f.CurrentStandings(), true);
        out["information.txt"] = InformationDump(f);
        out["live-results.json"] = RaceJson(*f.Live().Current());
        SaveEveryFile(*fx, saved);
        for (const std::string& name : saved.Names()) out[name] = test::ReadBytes(saved.Path(name));
        out["dialogs.txt"] = DialogsDump(fx->dialogs, saved.Path());
    }
    out["journal.txt"] = OnlyJournalText();
    if (fs::exists("options.ini")) out["options.ini"] = test::ReadBytes("options.ini");

    std::unique_ptr<test::FormFixture> fx = test::GoldenForm();
    test::AnswerRestoreStopped(fx->dialogs);
    fx->loop.ProcessMessages();
    fx->RunFor(std::chrono::seconds(1));
    out["restored-pass-log.txt"] = PassLogDump(*fx->form);
    out["restored-lap-table.txt"] = GridDump(fx->form->Ui().lapTable);
    out["restored-dialogs.txt"] = DialogsDump(fx->dialogs, saved.Path());
    return out;
}

class RideOutputsGolden : public ::testing::TestWithParam<GoldenRide> {};

TEST_P(RideOutputsGolden, AreTheFilesKept) {
    const GoldenRide& ride = GetParam();
    const std::map<std::string, std::string> outputs = RideOutputs(ride);
    for (const std::string& problem :
         test::CheckGoldenFolder(fs::path(KORVANE_GOLDEN) / "rides" / ride.name, outputs))
        ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Rides, RideOutputsGolden, ::testing::ValuesIn(test::GoldenRides()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace korvane
