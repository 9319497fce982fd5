#include "replay/Replay.h"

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
#include "app/RidesFolder.h"
#include "app/Settings.h"
#include "audio/FileCaptureDevice.h"
#include "export/ResultsCsv.h"
#include "export/ResultsSheet.h"
#include "export/SaveFile.h"
#include "race/RideSamples.h"
#include "replay/ReplayDialogs.h"
#include "results/Standings.h"
#include "results/StartListText.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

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

// The numbers file's line that strikes its crossing, and how a struck row's number is printed.
constexpr const char* kStrikeLine = "-";

std::string Fixed6(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string TablesText(const MainForm& f, const std::vector<std::optional<double>>& exact, bool standings,
                       bool exactStandings) {
    const bool named = !f.Riders().Empty();
    std::string text;
    for (int row = 0; row < f.passes.NextRow(); ++row) {
        text += f.passLog.RowStruck(row) ? std::string(kStrikeLine) : f.passLog.Cell(0, row);
        text += '\t';
        text += f.passLog.Cell(1, row);
        if (row > 0 && static_cast<std::size_t>(row) < exact.size() && exact[row]) {
            text += '\t';
            text += Fixed6(*exact[row]);
        }
        text += '\n';
    }
    text += '\n';
    for (int row = 0; row < f.lapTable.RowCount(); ++row) {
        for (int col = 0; col < f.lapTable.ColCount(); ++col) {
            if (col > 0) text += '\t';
            text += f.lapTable.Cell(col, row);
        }
        text += '\n';
    }
    if (standings) {
        text += '\n';
        Standings s = ComputeStandings(f.lapTable, f.passLog);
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

    ui::SimClock clock;
    ui::EventLoop loop(clock);
    ReplayDialogs dialogs(err);
    audio::FileCaptureDevice recording(loop, o.recording);
    MainForm form(FormEnv{loop, dialogs, recording});
    loop.SetErrorSink([&](const std::string& text) { dialogs.ShowError(form.App.Title(), text); });
    // A replay writes no journal and offers no restore; no settings file is read, so it depends on its
    // command line alone.
    form.Journal.SetEnabled(false);
    // No one watches the standings during a replay; they are computed once at the end when asked for.
    form.SetStandingsWatched(false);
    form.SetUpWindow();
    if (o.ridersFile && !LoadRiders(*o.ridersFile, form, err)) return kReplayBadInput;

    form.bufferSlider.SetPosition(o.buffer);
    form.sensitivitySlider.SetPosition(o.sensitivity);
    form.deadTimeSlider.SetPosition(o.delay);
    form.lengthFilterBox.SetChecked(o.filter);
    form.rideLengthEdit.SetText(o.rideMinutes);

    // The operator typing ahead: each row's number is in place before the detector can stamp the row.
    std::vector<std::optional<double>> exact;
    auto detect = form.detectorTick.OnTimer;
    form.detectorTick.OnTimer = [&, detect] {
        const std::int32_t row = form.passes.NextRow();
        // A line "-" strikes the row's crossing once it is stamped, as the operator's Delete would.
        bool strike = false;
        if (row >= 1 && form.passLog.Cell(0, row).empty()) {
            if (const auto number = numbers.For(row)) {
                strike = *number == kStrikeLine;
                if (!strike) form.passLog.SetCell(0, row, *number);
            }
        }
        if (!numbers.Error().empty()) return;
        detect();
        if (strike && form.passes.NextRow() != row) form.passes.Strike({row}, true);
        // The meter keeps the moment of the stamped pass's first loud sample until the next buffer.
        if (o.exact && form.passes.NextRow() != row) {
            exact.resize(static_cast<std::size_t>(row) + 1);
            exact[static_cast<std::size_t>(row)] = RideSampleSeconds(form.heard.FirstHitSample());
        }
    };

    // The recording's first sample comes at the moment of the press.
    if (o.autostart) {
        loop.Dispatch([&] { form.autostartBox.SetChecked(true); });
    } else {
        loop.Dispatch([&] { form.startButton.Click(); });
    }
    loop.ProcessMessages();
    const bool listening = o.autostart ? form.autostartBox.Checked() : form.secondTick.Enabled();
    if (dialogs.Errors() > 0 || !listening) return kReplayBadInput;

    loop.RunUntil([&] { return recording.Ended() || form.run.Paused() || !numbers.Error().empty(); },
                  ui::Nanos::max());
    if (!numbers.Error().empty()) {
        err << "korvane-replay: " << numbers.Error() << "\n";
        return kReplayBadInput;
    }
    if (form.secondTick.Enabled()) loop.Dispatch([&] { form.stopButton.Click(); });
    // An Autostart that never went off: the capture is closed as the operator would close it.
    if (form.autostartBox.Checked()) loop.Dispatch([&] { form.autostartBox.SetChecked(false); });
    loop.ProcessMessages();

    int status =
        Print(TablesText(form, exact, o.standings, o.exact), out, err) ? kReplayOk : kReplayOutputFailed;
    auto save = [&](const std::optional<std::string>& file, ui::Button& button) {
        if (!file) return;
        const int errors = dialogs.Errors();
        const int asked = dialogs.SaveDialogsShown();
        dialogs.AnswerSaveWith(*file);
        loop.Dispatch([&] { button.Click(); });
        loop.ProcessMessages();
        // No name asked for means nothing was written (an empty lap table).
        if (dialogs.Errors() != errors || dialogs.SaveDialogsShown() == asked) status = kReplayExportFailed;
    };
    save(o.txtFile, form.saveTextButton);
    save(o.xlsFile, form.saveWorkbookButton);

    if (o.csvFile || o.pdfFile) {
        Standings standings = ComputeStandings(form.lapTable, form.passLog);
        NameCompetitors(standings, form.Riders());
        if (o.csvFile && !SaveResults(*o.csvFile, StandingsCsv(standings, !form.Riders().Empty()), err))
            status = kReplayExportFailed;
        if (o.pdfFile) {
            ResultsSheetInfo info;
            info.eventName = CleanEventName(o.eventName);
            info.started = StartedText(o.recording);
            info.rideMinutes = form.clock.RideMinutes();
            const ResultsSheet sheet = MakeResultsSheet(standings, form.lapTable, info);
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
