/*
 * Turns the command line into a ReplayOptions, or into one error message, and holds the help text.
 * ParseReplayOptions walks the arguments once from left to right, and an option that needs a value
 * takes the argument after it. The two helpers check the text of numeric values before anything is
 * stored. The first bad argument ends the walk, and the caller has to look at the error before
 * using the options, as these may be half filled by then. No file is opened or looked for here.
 */
#include "replay/ReplayOptions.h"

#include <charconv>

namespace korvane::replay {

namespace {

// Reads the whole text as a decimal number within min..max, both ends included. On failure `out`
// keeps its value, so a setting is never overwritten by a bad argument.
bool ParseInRange(const std::string& text, int min, int max, int& out) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The pointer check refuses trailing characters: "10x" parses as 10 but stops at the x. A
    // number too big for int comes back as an error code, not as a wrapped value. A leading space
    // or plus sign is refused too, while "007" gives 7.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

// Checks form only, not size: "0" and a number of any length pass, a sign or a decimal point does
// not.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

ParseResult ParseReplayOptions(const std::vector<std::string>& args) {
    ParseResult result;
    ReplayOptions& o = result.options;
    // Returns a copy of the result, so each branch can set the error and leave in one statement.
    // The options read so far stay in that copy.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, so "--txt --csv" names a file "--csv".
        // Moving `i` on keeps the loop from reading the value again as an option; `a` still refers
        // to the option itself.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // The walk goes on after this, so a bad argument later in the line is still reported
            // instead of the help.
            o.help = true;
        } else if (a == "--filter") {
            o.settings.filter = true;
        } else if (a == "--autostart") {
            o.settings.autostart = true;
        } else if (a == "--standings") {
            o.standings = true;
        } else if (a == "--exact") {
            o.exact = true;
        } else if (a == "--ride") {
            // The value must be fetched before it is checked, which the order of the || ensures.
            // The minutes stay text in the settings.
            if (!value(v) || !AllDigits(v)) return fail("--ride wants a whole number of minutes");
            o.settings.rideMinutes = v;
        } else if (a == "--buffer") {
            if (!value(v) || !ParseInRange(v, 0, 10, o.settings.buffer)) return fail("--buffer wants 0..10");
        } else if (a == "--sensitivity") {
            if (!value(v) || !ParseInRange(v, 1, 10, o.settings.sensitivity))
                return fail("--sensitivity wants 1..10");
        } else if (a == "--delay") {
            if (!value(v) || !ParseInRange(v, 1, 10, o.settings.delay)) return fail("--delay wants 1..10");
        } else if (a == "--numbers") {
            if (!value(v)) return fail("--numbers wants a file");
            // An option given twice keeps its last value.
            o.numbersFile = v;
        } else if (a == "--txt") {
            if (!value(v)) return fail("--txt wants a file name");
            o.txtFile = v;
        } else if (a == "--xls") {
            if (!value(v)) return fail("--xls wants a file name");
            o.xlsFile = v;
        } else if (a == "--riders") {
            if (!value(v)) return fail("--riders wants a file");
            o.ridersFile = v;
        } else if (a == "--csv") {
            if (!value(v)) return fail("--csv wants a file name");
            o.csvFile = v;
        } else if (a == "--pdf") {
            if (!value(v)) return fail("--pdf wants a file name");
            o.pdfFile = v;
        } else if (a == "--event") {
            if (!value(v)) return fail("--event wants a name");
            // Names are compared whole, so "--ride=60" ends up here as unknown. A lone "-" passes
            // on as the recording.
            o.eventName = v;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return fail("unknown option " + a);
        } else if (o.recording.empty()) {
            o.recording = a;
        } else {
            return fail("more than one recording given: " + a);
        }
    }
    // Asking for help needs no recording. An empty argument does not count as one.
    if (!o.help && o.recording.empty()) return fail("no recording given");
    return result;
}

// The literal ends at the first closing parenthesis directly followed by a double quote, so the
// text must not contain that pair. The ranges are written out by hand and have to follow the
// checks in ParseReplayOptions, as the 64 bytes have to follow NumbersFile::kMaxLine.
std::string ReplayUsage() {
    return R"(Usage: korvane-replay RECORDING [options]

Re-times a recorded race: runs the timer without a window on the recording, as fast as the
machine allows, with Start pressed at the recording's first sample. It runs until the recording
ends or the ride's time is up, and presses Stop if the ride still runs.

The recording may be any file libsndfile reads, at any channel count and at 1000 to 768000 Hz; it
is converted to 22050 Hz mono 16-bit (a 16-bit file already in that format goes through unchanged,
a floating-point one is scaled from its full scale of 1).

Options (defaults are the window's):
  --ride MIN          ride length in minutes (60)
  --buffer 0..10      capture buffer setting (0: 100 samples)
  --sensitivity 1..10 loudness threshold setting (8)
  --delay 1..10       dead time after a pass, in tenths of a second (10)
  --filter            switch the signal-length filter on
  --autostart         arm Autostart at the first sample instead of pressing Start
  --numbers FILE      one competitor number a line; line n is typed into pass-log row n before
                      that row is stamped; an empty line leaves the row without a number, a
                      line - strikes the row's crossing (it counts nowhere). A line
                      is read when its row is due (lines past the last pass are not read) and may
                      hold at most 64 bytes. FILE may be a named pipe: the replay waits for a
                      writer to open it, and then for each line
  --txt FILE          save the lap table as text, as the window does (".txt" is appended)
  --xls FILE          save the lap table as a workbook (".xls" is appended)
  --standings         print the standings after the lap table, after a second empty line; with
                      --riders a name column follows the number
  --riders FILE       the start list: a CSV or text file as the window imports it (UTF-8 or
                      Windows-1251; comma, semicolon or TAB, or a plain list of number and
                      name; a header row or none); what it
                      leaves out or takes twice is told on standard error
  --csv FILE          save the standings as CSV (UTF-8 with a byte-order mark, comma separated,
                      RFC 4180 quoting), with names when --riders is given; FILE as given
  --pdf FILE          save the results sheet as PDF (A4): the title, the standings with names,
                      the lap table; FILE as given
  --event NAME        the event's name for the results sheet's title
  --exact             add a third field to each pass: the exact time of its first loud sample, in
                      seconds from the Start (six decimals); with --standings, two more columns:
                      the best and the average lap measured between those samples, M:SS.mmm
  --help              show this text

Output (standard output, UTF-8): the pass log (number TAB time), an empty line, then the lap table
with its cells separated by TAB. Diagnostics, and the messages the window would show, go to
standard error. The settings file options.ini is not read.

Exit status: 0 on success, 1 when an export fails or the standard output cannot be written, 2 for
a bad option, a numbers file that cannot be read or holds a line too long, a start list that is
refused, or a recording that cannot be read.
)";
}

}  // namespace korvane::replay
