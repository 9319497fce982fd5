#include "replay/Replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <sys/stat.h>

#include <ctime>

#include "app/MainForm.h"
#include "app/Retiming.h"
#include "app/RideReview.h"
#include "export/ResultsCsv.h"
#include "export/ResultsSheet.h"
#include "export/SaveFile.h"
#include "race/RideSamples.h"
#include "replay/ReplayDialogs.h"
#include "results/Columns.h"
#include "results/Standings.h"
#include "results/StartListText.h"
#include "store/RidesFolder.h"
#include "store/Settings.h"

namespace korvane::replay {

namespace {

// The numbers file, one competitor number a line, read as the replay needs it: line n when pass-log row
// n is about to be stamped. No line is read beyond the one for the row after the last pass, and no line
// longer than a number can be is held, so neither an endless file nor an endless line takes memory. A
// pipe is waited for: for a writer when it is opened, and for each line when it is due.
class NumbersFile {
  public:
    // The longest line, besides its line end, that can hold a competitor number.
    static constexpr std::size_t kMaxLine = 64;

    // Opens the file; false with the reason in Error(). Reads nothing yet.
    bool Open(const std::string& path, std::ostream& err) {
        path_ = path;
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (std::filesystem::is_directory(status))
            return Fail("cannot read the numbers file " + path + ": it is a folder");
        if (std::filesystem::is_fifo(status))
            err << "korvane-replay: waiting for a writer to open the numbers pipe " << path << "\n"
                << std::flush;
        in_.open(path, std::ios::binary);
        if (!in_) return Fail("cannot read the numbers file " + path);
        return true;
    }

    // The number for pass-log row `row` (from 1; rows come in ascending order); none past the file's
    // end or after an error. A line ending in CR LF gives the number without the CR.
    std::optional<std::string> For(int row) {
        while (in_.is_open() && lineNo_ < row && !end_ && error_.empty()) ReadLine();
        if (lineNo_ != row || end_ || !error_.empty()) return std::nullopt;
        return line_;
    }

    // Why the file could not be read, or empty.
    const std::string& Error() const { return error_; }

  private:
    bool Fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    void ReadLine() {
        line_.clear();
        bool any = false;
        char c = 0;
        // The stream, not its buffer: a failed read then sets badbit instead of throwing.
        while (in_.get(c)) {
            any = true;
            if (c == '\n') break;
            // One byte more than a line may hold, for the CR of a CR LF.
            if (line_.size() > kMaxLine) break;
            line_.push_back(c);
        }
        if (in_.bad()) {
            Fail("cannot read the numbers file " + path_ + " after line " + std::to_string(lineNo_));
            return;
        }
        if (!any) {
            end_ = true;
            return;
        }
        ++lineNo_;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        if (line_.size() > kMaxLine)
            Fail("line " + std::to_string(lineNo_) + " of the numbers file " + path_ + " is longer than " +
                 std::to_string(kMaxLine) + " bytes: it cannot be a competitor number");
    }

    std::ifstream in_;
    std::string path_;
    std::string line_;
    int lineNo_ = 0;
    bool end_ = false;
    std::string error_;
};

std::string Fixed6(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string TablesText(const MainForm& f, const std::vector<std::optional<double>>& exact, bool standings,
                       bool exactStandings) {
    const bool named = !f.Riders().Empty();
    const std::string kStrikeLine = Retiming::kStrikeLine;
    std::string text;
    text += "Участник №\tВремя\n";
    for (int row = 1; row < f.CurrentRide().NextRow(); ++row) {
        const Pass& pass = f.CurrentRide().Row(row);
        text += pass.struck ? std::string(kStrikeLine) : pass.number;
        text += '\t';
        text += pass.time.Text();
        if (row > 0 && static_cast<std::size_t>(row) < exact.size() && exact[row]) {
            text += '\t';
            text += Fixed6(*exact[row]);
        }
        text += '\n';
    }
    text += '\n';
    for (int row = 0; row < f.Laps().RowCount(); ++row) {
        for (int col = 0; col < f.Laps().ColCount(); ++col) {
            if (col > 0) text += '\t';
            text += f.Laps().Cell(col, row);
        }
        text += '\n';
    }
    if (standings) {
        text += '\n';
        Standings s = ComputeStandings(f.Laps(), f.CurrentRide());
        NameCompetitors(s, f.Riders());
        text += named ? FormatNamedStandingsTsv(s, exactStandings) : FormatStandingsTsv(s, exactStandings);
    }
    return text;
}

// Writes `text` to standard output and flushes it; false, with the reason on `err`, when the stream
// took it not whole (a full disk, a closed descriptor): the tables are the replay's result.
bool Print(const std::string& text, std::ostream& out, std::ostream& err) {
    errno = 0;
    out << text;
    out.flush();
    if (out) return true;
    const int error = errno;
    err << "korvane-replay: cannot write the standard output";
    if (error != 0) err << ": " << std::strerror(error);
    err << "\n";
    return false;
}

PdfMaker& ThePdfMaker() {
    static PdfMaker maker;
    return maker;
}

// The recording's ride stem, when it is named as the journal names it, gives the Start; else the
// time it was last written.
std::string StartedText(const std::string& recording) {
    const std::filesystem::path path(recording);
    if (const auto stem = RideStemOfFile(path.filename().string())) {
        if (const auto key = ParseRideStem(*stem)) {
            std::string text = key->started;
            // "2026-12-22_14-03-05" as the journal writes it, "2026-12-22 14:03:05".
            if (text.size() == 19) {
                text[10] = ' ';
                text[13] = ':';
                text[16] = ':';
            }
            return text;
        }
    }
    struct stat st {};
    if (::stat(recording.c_str(), &st) != 0) return {};
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    return JournalTimeText(local);
}

// The start list of --riders: a missing or refused file stops the replay before it times anything.
bool LoadRiders(const std::string& path, MainForm& form, std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        err << "korvane-replay: the start list " << path << " does not exist\n";
        return false;
    }
    StartListImport read = ReadStartListFile(path);
    if (!read.list) {
        err << "korvane-replay: the start list is refused: " << read.error << "\n";
        return false;
    }
    for (const std::string& note : read.notes) err << "korvane-replay: " << path << ": " << note << "\n";
    form.SetStartList(std::move(*read.list), false);
    return true;
}

// Writes one results file; false, with the message on `err`, when it cannot be written.
bool SaveResults(const std::string& path, const std::string& bytes, std::ostream& err) {
    try {
        SaveExportFile(path, bytes);
        return true;
    } catch (const std::exception& e) {
        err << "korvane-replay: " << e.what() << "\n";
        return false;
    }
}

}  // namespace

void SetPdfMaker(PdfMaker maker) {
    ThePdfMaker() = std::move(maker);
}

int RunReplay(const ReplayOptions& o, std::ostream& out, std::ostream& err) {
    NumbersFile numbers;
    if (o.numbersFile && !numbers.Open(*o.numbersFile, err)) {
        err << "korvane-replay: " << numbers.Error() << "\n";
        return kReplayBadInput;
    }

    ReplayDialogs dialogs(err);
    Retiming retiming(o.recording, dialogs);
    if (o.ridersFile && !LoadRiders(*o.ridersFile, retiming.Form(), err)) return kReplayBadInput;
    Retiming::NumberFor typed;
    if (o.numbersFile) typed = [&](std::int32_t row) { return numbers.For(row); };
    // The window's own recording, its journal beside it: re-timed as the ride ran.
    RetimeSettings settings = o.settings;
    if (const auto journal = JournalOfRecording(o.recording)) RetimeAsTheRideRan(*journal, settings);
    const Retiming::Outcome outcome = retiming.Run(settings, typed, [&] { return !numbers.Error().empty(); });
    if (outcome == Retiming::Outcome::BadInput) return kReplayBadInput;
    if (outcome == Retiming::Outcome::Stopped) {
        err << "korvane-replay: " << numbers.Error() << "\n";
        return kReplayBadInput;
    }
    const MainForm& form = retiming.Form();
    std::vector<std::optional<double>> exact;
    if (o.exact) {
        for (const RetimedPass& pass : retiming.Passes()) {
            exact.resize(std::max(exact.size(), static_cast<std::size_t>(pass.row) + 1));
            exact[static_cast<std::size_t>(pass.row)] = pass.exactSeconds;
        }
    }

    int status =
        Print(TablesText(form, exact, o.standings, o.exact), out, err) ? kReplayOk : kReplayOutputFailed;
    auto save = [&](const std::optional<std::string>& file, ui::Button& button) {
        if (!file) return;
        const int errors = dialogs.Errors();
        const int asked = dialogs.SaveDialogsShown();
        dialogs.AnswerSaveWith(*file);
        retiming.Dispatch([&] { button.Click(); });
        // No name asked for means nothing was written (an empty lap table).
        if (dialogs.Errors() != errors || dialogs.SaveDialogsShown() == asked) status = kReplayExportFailed;
    };
    save(o.txtFile, retiming.Form().Ui().saveTextButton);
    save(o.xlsFile, retiming.Form().Ui().saveWorkbookButton);

    if (o.csvFile || o.pdfFile) {
        Standings standings = ComputeStandings(form.Laps(), form.CurrentRide());
        NameCompetitors(standings, form.Riders());
        if (o.csvFile && !SaveResults(*o.csvFile, StandingsCsv(standings, !form.Riders().Empty()), err))
            status = kReplayExportFailed;
        if (o.pdfFile) {
            ResultsSheetInfo info;
            info.eventName = CleanEventName(o.eventName);
            info.started = StartedText(o.recording);
            info.rideMinutes = form.Clock().RideMinutes();
            const ResultsSheet sheet = MakeResultsSheet(standings, form.Laps(), info);
            std::string bytes;
            std::string error = "this korvane-replay was built without the window's drawing, which makes PDF";
            if (!ThePdfMaker() || !ThePdfMaker()(sheet, bytes, error)) {
                err << "korvane-replay: cannot make the PDF: " << error << "\n";
                status = kReplayExportFailed;
            } else if (!SaveResults(*o.pdfFile, bytes, err)) {
                status = kReplayExportFailed;
            }
        }
    }
    return status;
}

int ReplayMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParseResult parsed = ParseReplayOptions(args);
    if (!parsed.error.empty()) {
        err << "korvane-replay: " << parsed.error << "\nTry 'korvane-replay --help'.\n";
        return kReplayBadInput;
    }
    if (parsed.options.help) return Print(ReplayUsage(), out, err) ? kReplayOk : kReplayOutputFailed;
    return RunReplay(parsed.options, out, err);
}

}  // namespace korvane::replay
