#include "replay/Replay.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/TForm1.h"
#include "audio/FileCaptureDevice.h"
#include "race/RideSamples.h"
#include "replay/ReplayDialogs.h"
#include "results/Standings.h"
#include "ui/Clock.h"
#include "ui/EventLoop.h"

namespace korvane::replay {

namespace {

// One competitor number a line; a line ending in CR LF gives the number without the CR.
std::optional<std::vector<std::string>> ReadNumbers(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> numbers;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        numbers.push_back(line);
    }
    if (in.bad()) return std::nullopt;
    return numbers;
}

std::string Fixed6(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

void PrintTables(const TForm1& f, const std::vector<std::optional<double>>& exact, bool standings,
                 std::ostream& out) {
    std::string text;
    for (int row = 0; row < f.RS.PassRow; ++row) {
        text += f.StringGrid1.Cell(0, row);
        text += '\t';
        text += f.StringGrid1.Cell(1, row);
        if (row > 0 && static_cast<std::size_t>(row) < exact.size() && exact[row]) {
            text += '\t';
            text += Fixed6(*exact[row]);
        }
        text += '\n';
    }
    text += '\n';
    for (int row = 0; row < f.StringGrid2.RowCount(); ++row) {
        for (int col = 0; col < f.StringGrid2.ColCount(); ++col) {
            if (col > 0) text += '\t';
            text += f.StringGrid2.Cell(col, row);
        }
        text += '\n';
    }
    if (standings) {
        text += '\n';
        text += FormatStandingsTsv(ComputeStandings(f.StringGrid2));
    }
    out << text;
    out.flush();
}

}  // namespace

int RunReplay(const ReplayOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<std::string> numbers;
    if (o.numbersFile) {
        auto read = ReadNumbers(*o.numbersFile);
        if (!read) {
            err << "korvane-replay: cannot read the numbers file " << *o.numbersFile << "\n";
            return kReplayBadInput;
        }
        numbers = std::move(*read);
    }

    ui::SimClock clock;
    ui::EventLoop loop(clock);
    ReplayDialogs dialogs(err);
    audio::FileCaptureDevice recording(loop, o.recording);
    TForm1 form(FormEnv{loop, dialogs, recording});
    loop.SetErrorSink([&](const std::string& text) { dialogs.ShowError(form.App.Title(), text); });
    // A replay writes no journal and offers no restore; no settings file is read, so it depends on its
    // command line alone.
    form.Journal.SetEnabled(false);
    // No one watches the standings during a replay; they are computed once at the end when asked for.
    form.SetStandingsWatched(false);
    form.SetUpWindow();

    form.TrackBar1.SetPosition(o.buffer);
    form.TrackBar2.SetPosition(o.sensitivity);
    form.TrackBar3.SetPosition(o.delay);
    form.CheckBox1.SetChecked(o.filter);
    form.Edit1.SetText(o.rideMinutes);

    // The operator typing ahead: each row's number is in place before the detector can stamp the row.
    std::vector<std::optional<double>> exact;
    auto detect = form.Timer2.OnTimer;
    form.Timer2.OnTimer = [&, detect] {
        const std::int32_t row = form.RS.PassRow;
        if (row >= 1 && static_cast<std::size_t>(row) <= numbers.size() &&
            form.StringGrid1.Cell(0, row).empty())
            form.StringGrid1.SetCell(0, row, numbers[static_cast<std::size_t>(row) - 1]);
        detect();
        // The meter keeps the moment of the stamped pass's first loud sample until the next buffer.
        if (o.exact && form.RS.PassRow != row) {
            exact.resize(static_cast<std::size_t>(row) + 1);
            exact[static_cast<std::size_t>(row)] = RideSampleSeconds(form.RS.FirstHitSample);
        }
    };

    // The recording's first sample comes at the moment of the press.
    if (o.autostart) {
        loop.Dispatch([&] { form.CheckBox2.SetChecked(true); });
    } else {
        loop.Dispatch([&] { form.Button1.Click(); });
    }
    loop.ProcessMessages();
    const bool listening = o.autostart ? form.CheckBox2.Checked() : form.Timer1.Enabled();
    if (dialogs.Errors() > 0 || !listening) return kReplayBadInput;

    loop.RunUntil([&] { return recording.Ended() || form.RS.Paused == 1; }, ui::Nanos::max());
    if (form.Timer1.Enabled()) loop.Dispatch([&] { form.Button2.Click(); });
    // An Autostart that never went off: the capture is closed as the operator would close it.
    if (form.CheckBox2.Checked()) loop.Dispatch([&] { form.CheckBox2.SetChecked(false); });
    loop.ProcessMessages();

    PrintTables(form, exact, o.standings, out);

    int status = kReplayOk;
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
    save(o.txtFile, form.Button4);
    save(o.xlsFile, form.Button5);
    return status;
}

int ReplayMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParseResult parsed = ParseReplayOptions(args);
    if (!parsed.error.empty()) {
        err << "korvane-replay: " << parsed.error << "\nTry 'korvane-replay --help'.\n";
        return kReplayBadInput;
    }
    if (parsed.options.help) {
        out << ReplayUsage();
        return kReplayOk;
    }
    return RunReplay(parsed.options, out, err);
}

}  // namespace korvane::replay
