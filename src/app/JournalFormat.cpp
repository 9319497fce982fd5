/*
 * Turns ride events into text lines and reads such lines back into a JournalContents. A line is a
 * kind word and tab-separated fields, ended by a newline; free text is escaped so that a raw tab
 * or newline can only separate. The line functions build their text through LineWriter, while
 * ParseJournal checks the header and hands each later complete line to ApplyLine, which replays
 * them in file order, so a later clock or settings line replaces an earlier one. Writer and reader
 * find fields by position, so a change on one side needs the same change on the other.
 */
#include "app/JournalFormat.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/SystemErrorText.h"
#include "ui/Error.h"

namespace korvane {

namespace {

constexpr std::string_view kMagic = "korvane-journal";
constexpr std::string_view kVersion = "1";
// Eight time values, the progress, four display texts and the ride sample, as LineWriter::Clock
// writes them.
constexpr int kClockFields = 14;
// Rows beyond this come only from a damaged file; they would make the grid enormous.
constexpr std::int32_t kMaxRow = 1'000'000;

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// The shortest text that reads back as the same double.
std::string Real(double value) {
    // The shortest form of a double needs at most 24 characters, so 64 are enough. to_chars
    // ignores the locale, so the decimal mark stays a point.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Fixed(double value, int digits) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

// Builds one line, putting a tab before each field after the kind. Raw takes a field as it is, so
// the field must hold no tab or newline; Text escapes it first.
class LineWriter {
  public:
    explicit LineWriter(std::string_view kind) : line_(kind) {}
    LineWriter& Raw(std::string_view field) {
        line_ += '\t';
        line_ += field;
        return *this;
    }
    LineWriter& Text(std::string_view text) { return Raw(EscapeJournalText(text)); }
    LineWriter& Int(std::int64_t value) { return Raw(Number(value)); }
    LineWriter& Clock(const JournalContents::Clock& c) {
        // ParseClock reads these by offset: the numbers at 0 to 8, the texts at 9 to 12, the ride
        // sample at 13.
        Int(c.elapsedHour).Int(c.elapsedMin).Int(c.elapsedSec).Raw(Real(c.hundredths));
        Int(c.leftHour).Int(c.leftMin).Int(c.leftSec).Raw(Real(c.leftHundredths));
        Int(c.progress);
        Text(c.elapsedText).Text(c.hundredthsText).Text(c.leftText).Text(c.leftHundredthsText);
        return Int(c.rideSample);
    }
    // Moves the text out, so a writer gives one line and is then spent.
    std::string Line() {
        line_ += '\n';
        return std::move(line_);
    }

  private:
    std::string line_;
};

// Gives at least one field, even for an empty line, so f[0] can be read without a check. Two tabs
// in a row give an empty field between them. The views point into the line's text and must not
// outlive it.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Accepts a field only when the whole of it is a number that fits T: "12" passes, while "12x", an
// empty field and an overflow fail. On failure out may already be changed ("12x" leaves 12 in it),
// so parse into a value that can be dropped.
template <class T>
bool ParseInt(std::string_view field, T& out) {
    if (field.empty()) return false;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), out);
    return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

bool ParseReal(std::string_view field, double& out) {
    if (field.empty()) return false;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), out);
    return result.ec == std::errc() && result.ptr == field.data() + field.size();
}

bool ParseClock(const std::vector<std::string_view>& f, std::size_t at, JournalContents::Clock& c) {
    // The clock must be the tail of the line: with at = 4 the line needs exactly 18 fields.
    // Checking this first makes every index below valid.
    if (f.size() != at + kClockFields) return false;
    c.elapsedText = UnescapeJournalText(f[at + 9]);
    c.hundredthsText = UnescapeJournalText(f[at + 10]);
    c.leftText = UnescapeJournalText(f[at + 11]);
    c.leftHundredthsText = UnescapeJournalText(f[at + 12]);
    return ParseInt(f[at], c.elapsedHour) && ParseInt(f[at + 1], c.elapsedMin) &&
           ParseInt(f[at + 2], c.elapsedSec) && ParseReal(f[at + 3], c.hundredths) &&
           ParseInt(f[at + 4], c.leftHour) && ParseInt(f[at + 5], c.leftMin) &&
           ParseInt(f[at + 6], c.leftSec) && ParseReal(f[at + 7], c.leftHundredths) &&
           ParseInt(f[at + 8], c.progress) && ParseInt(f[at + 13], c.rideSample);
}

// Expects five key=value fields in this fixed order; "buffer=3" leaves "3" to parse once the key
// is cut off. A failure can leave s half filled, so ApplyLine passes a local and copies it only on
// success.
bool ParseSettings(const std::vector<std::string_view>& f, JournalContents::Settings& s) {
    if (f.size() != 6) return false;
    std::int32_t filter = 0;
    const struct {
        std::string_view key;
        std::int32_t* value;
    } keys[] = {{"ride=", &s.rideMinutes},
                {"buffer=", &s.buffer},
                {"sensitivity=", &s.sensitivity},
                {"delay=", &s.delay},
                {"filter=", &filter}};
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string_view field = f[i + 1];
        if (!field.starts_with(keys[i].key)) return false;
        if (!ParseInt(field.substr(keys[i].key.size()), *keys[i].value)) return false;
    }
    s.filter = filter != 0;
    return true;
}

bool ValidCell(std::int32_t col, std::int32_t row) {
    return (col == 0 || col == 1) && row >= 1 && row <= kMaxRow;
}

// Applies one complete line; false when it cannot be read.
bool ApplyLine(std::string_view line, JournalContents& j) {
    const auto f = SplitFields(line);
    const std::string_view kind = f[0];
    if (kind == "pass") {
        JournalContents::Cell cell;
        JournalContents::Clock clock;
        cell.pass = true;
        cell.col = 1;
        // Nothing reaches j until the whole line has been read, so a damaged pass changes neither
        // the cells, the count nor the clock. The size test comes first because f[1] and f[3] are
        // used before ParseClock checks the exact count.
        if (f.size() < 4 || !ParseInt(f[1], cell.row) || !ParseReal(f[3], cell.exactSeconds) ||
            !ParseClock(f, 4, clock) || !ValidCell(1, cell.row))
            return false;
        cell.text = UnescapeJournalText(f[2]);
        j.cells.push_back(std::move(cell));
        j.passes += 1;
        // The next pass goes below this one: a pass in row 7 sets passRow to 8.
        j.passRow = j.cells.back().row + 1;
        j.clock = std::move(clock);
        return true;
    }
    if (kind == "edit") {
        JournalContents::Cell cell;
        if (f.size() != 4 || !ParseInt(f[1], cell.col) || !ParseInt(f[2], cell.row) ||
            !ValidCell(cell.col, cell.row))
            return false;
        cell.text = UnescapeJournalText(f[3]);
        j.cells.push_back(std::move(cell));
        return true;
    }
    if (kind == "start") {
        JournalContents::Clock clock;
        std::int32_t passRow = 0;
        // passRow may be one beyond kMaxRow, because a pass in the last row leaves it at
        // 1,000,001. The local time and the recording, f[2] and f[3], are not read back.
        if (f.size() < 6 || (f[1] != "fresh" && f[1] != "resume") || !ParseInt(f[4], passRow) ||
            !ParseClock(f, 5, clock) || passRow < 1 || passRow > kMaxRow + 1)
            return false;
        // A start can only raise passRow: after a pass in row 7, a start line that says 5 leaves
        // it at 8.
        if (passRow > j.passRow) j.passRow = passRow;
        j.clock = std::move(clock);
        return true;
    }
    if (kind == "stop") {
        JournalContents::Clock clock;
        if (!ParseClock(f, 1, clock)) return false;
        j.clock = std::move(clock);
        return true;
    }
    if (kind == "settings") {
        JournalContents::Settings settings;
        if (!ParseSettings(f, settings)) return false;
        j.settings = settings;
        return true;
    }
    // Holds nothing to replay, but is accepted so that it does not count as skipped.
    if (kind == "restored") return f.size() == 2;
    if (kind == "closed") {
        if (f.size() != 3) return false;
        j.closed = true;
        return true;
    }
    return false;
}

}  // namespace

// The backslash is escaped too; otherwise a text holding a backslash and a t would read back as a
// tab.
std::string EscapeJournalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeJournalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end has no partner and stays as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        switch (next) {
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // An unknown pair is kept whole, backslash included.
                out += c;
                out += next;
        }
        // Steps over the second character of the pair, so that an escaped backslash followed by t
        // gives a backslash and a t, not a tab.
        ++i;
    }
    return out;
}

std::string JournalHeaderLine(std::string_view started) {
    return LineWriter(kMagic).Raw(kVersion).Text(started).Line();
}

std::string JournalSettingsLine(const JournalContents::Settings& s) {
    return LineWriter("settings")
        .Raw("ride=" + Number(s.rideMinutes))
        .Raw("buffer=" + Number(s.buffer))
        .Raw("sensitivity=" + Number(s.sensitivity))
        .Raw("delay=" + Number(s.delay))
        .Raw(s.filter ? "filter=1" : "filter=0")
        .Line();
}

std::string JournalStartLine(bool resume, std::string_view localTime, std::string_view recording,
                             std::int32_t passRow, const JournalContents::Clock& clock) {
    return LineWriter("start")
        .Raw(resume ? "resume" : "fresh")
        .Text(localTime)
        .Text(recording.empty() ? std::string_view("-") : recording)
        .Int(passRow)
        .Clock(clock)
        .Line();
}

std::string JournalPassLine(std::int32_t row, std::string_view timeText, double exactSeconds,
                            const JournalContents::Clock& clock) {
    // Microseconds: well below the 45 us between two samples.
    return LineWriter("pass").Int(row).Text(timeText).Raw(Fixed(exactSeconds, 6)).Clock(clock).Line();
}

std::string JournalEditLine(std::int32_t col, std::int32_t row, std::string_view text) {
    return LineWriter("edit").Int(col).Int(row).Text(text).Line();
}

std::string JournalStopLine(const JournalContents::Clock& clock) {
    return LineWriter("stop").Clock(clock).Line();
}

std::string JournalRestoredLine(std::string_view localTime) {
    return LineWriter("restored").Text(localTime).Line();
}

// The reason is written unescaped, so it must hold no tab or newline: a tab would make a fourth
// field, and ApplyLine accepts exactly three.
std::string JournalClosedLine(std::string_view reason, std::string_view localTime) {
    return LineWriter("closed").Raw(reason).Text(localTime).Line();
}

JournalContents ParseJournal(std::string_view text) {
    JournalContents j;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;  // a cut last line, or the end
        std::string_view line = text.substr(start, end - start);
        // A file that passed through an editor that writes CR LF.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (first) {
            const auto f = SplitFields(line);
            // A wrong header ends the reading at once, with completeBytes not advanced and no line
            // applied.
            if (f.size() != 3 || f[0] != kMagic || f[1] != kVersion) return j;
            j.valid = true;
            j.started = UnescapeJournalText(f[2]);
            first = false;
        } else if (!ApplyLine(line, j)) {
            j.skippedLines += 1;
        }
        start = end + 1;
        // Counts the newline and a removed CR too, so it is an offset in the text as given.
        // Skipped lines are included, a cut last one is not: a 30-byte header line followed by 5
        // bytes without a newline gives 30.
        j.completeBytes = start;
    }
    return j;
}

// Throws only when the file cannot be opened or read; a file with a wrong header comes back with
// valid unset. Binary mode keeps completeBytes equal to the offset in the file.
JournalContents ReadJournal(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Taken before the message is built, as that work may change errno.
        const int error = errno;
        throw Error("Не удалось прочитать журнал заезда «" + path.string() + "»: " + SystemErrorText(error));
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("Не удалось прочитать журнал заезда «" + path.string() + "»: ошибка чтения");
    return ParseJournal(text);
}

}  // namespace korvane
