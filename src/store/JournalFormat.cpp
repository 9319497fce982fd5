#include "store/JournalFormat.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "io/SystemErrorText.h"
#include "race/RaceClock.h"
#include "race/RideSamples.h"
#include "race/TimeText.h"
#include "store/JournalFile.h"
#include "store/SettingsSchema.h"
#include "ui/Error.h"

#include "results/Standings.h"

namespace korvane {

namespace {

constexpr std::string_view kMagic = "korvane-journal";
constexpr std::string_view kVersion = "1";
constexpr std::size_t kClockFields = 14;
// Rows beyond this come only from a damaged file; they would make the grid enormous.
constexpr std::int32_t kMaxRow = 1'000'000;
// The hours of the longest ride length the field takes (2^31 - 1 minutes): no clock of a ride goes
// beyond them.
constexpr std::int64_t kMaxClockHours = std::numeric_limits<std::int32_t>::max() / 60;
// Real times from 2000-01-01 to the end of 9999: what a computer's clock gives.
constexpr std::int64_t kMinRealMs = 946'684'800'000;
constexpr std::int64_t kMaxRealMs = 253'402'300'799'999;

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// The shortest text that reads back as the same double.
std::string Real(double value) {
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
        // Exact hundredths: the counted sums carry binary noise that the shortest text would keep.
        Int(c.elapsedHour).Int(c.elapsedMin).Int(c.elapsedSec).Raw(Fixed(c.hundredths, 2));
        Int(c.leftHour).Int(c.leftMin).Int(c.leftSec).Raw(Real(c.leftHundredths));
        Int(c.progress);
        Text(c.elapsedText).Text(c.hundredthsText).Text(c.leftText).Text(c.leftHundredthsText);
        return Int(c.rideSample);
    }
    std::string Line() {
        line_ += '\n';
        return std::move(line_);
    }

  private:
    std::string line_;
};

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

bool InRange(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
}

// A number of the clock as the displays write it, within the given range.
bool IsClockNumber(std::string_view text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const bool negative = text.starts_with("0-");
    if (!ParseInt(negative ? text.substr(1) : text, value)) return false;
    return InRange(value, low, high) && ClockNumber(static_cast<std::int32_t>(value)) == text;
}

// "H:M:S" as the elapsed or the remaining display writes it.
bool IsTimeText(std::string_view text, std::int64_t lowHours, std::int64_t highHours,
                std::int64_t highMinSec) {
    const std::size_t second = text.rfind(':');
    if (second == std::string_view::npos || second == 0) return false;
    const std::size_t first = text.rfind(':', second - 1);
    if (first == std::string_view::npos) return false;
    return IsClockNumber(text.substr(0, first), lowHours, highHours) &&
           IsClockNumber(text.substr(first + 1, second - first - 1), 0, highMinSec) &&
           IsClockNumber(text.substr(second + 1), 0, highMinSec);
}

bool IsElapsedText(std::string_view text) {
    return IsTimeText(text, 0, kMaxClockHours, 59);
}

// A pass time: the elapsed display followed by its hundredths display.
bool IsPassTimeText(std::string_view text) {
    constexpr std::size_t kHundredths = 3;  // ":hh"
    return text.size() > kHundredths && IsElapsedText(text.substr(0, text.size() - kHundredths)) &&
           IsShownHundredths(text.substr(text.size() - kHundredths));
}

bool IsRealTime(std::int64_t ms) {
    return InRange(ms, kMinRealMs, kMaxRealMs);
}

// A clock the program can show. The elapsed minutes and seconds are those of one hour and minute (the
// seconds reach 60 for the moment between the counting tick and the one-second tick); the remaining
// time counts the minutes left in its hour up to 60, and its hours go below zero once a ride is resumed
// past its end.
bool IsPossibleClock(const JournalContents::Clock& c,
                     const std::optional<JournalContents::Settings>& settings) {
    const int progressMax =
        settings ? RideProgressMax(settings->rideMinutes) : std::numeric_limits<int>::max();
    return InRange(c.elapsedHour, 0, kMaxClockHours) && InRange(c.elapsedMin, 0, 59) &&
           InRange(c.elapsedSec, 0, 60) && IsCountedHundredths(c.hundredths) &&
           InRange(c.leftHour, -kMaxClockHours - 1, kMaxClockHours + 1) && InRange(c.leftMin, 0, 60) &&
           InRange(c.leftSec, 0, 60) && IsCountedLeftHundredths(c.leftHundredths) &&
           InRange(c.progress, 0, progressMax) && IsElapsedText(c.elapsedText) &&
           IsShownHundredths(c.hundredthsText) &&
           IsTimeText(c.leftText, -kMaxClockHours - 1, kMaxClockHours + 1, 60) &&
           IsShownLeftHundredths(c.leftHundredthsText) && InRange(c.rideSample, 0, kMaxRideSample);
}

bool ParseClock(const std::vector<std::string_view>& f, std::size_t at, JournalContents::Clock& c,
                const std::optional<JournalContents::Settings>& settings) {
    if (f.size() < at + kClockFields) return false;
    c.elapsedText = UnescapeJournalText(f[at + 9]);
    c.hundredthsText = UnescapeJournalText(f[at + 10]);
    c.leftText = UnescapeJournalText(f[at + 11]);
    c.leftHundredthsText = UnescapeJournalText(f[at + 12]);
    const bool read = ParseInt(f[at], c.elapsedHour) && ParseInt(f[at + 1], c.elapsedMin) &&
                      ParseInt(f[at + 2], c.elapsedSec) && ParseReal(f[at + 3], c.hundredths) &&
                      ParseInt(f[at + 4], c.leftHour) && ParseInt(f[at + 5], c.leftMin) &&
                      ParseInt(f[at + 6], c.leftSec) && ParseReal(f[at + 7], c.leftHundredths) &&
                      ParseInt(f[at + 8], c.progress) && ParseInt(f[at + 13], c.rideSample);
    if (!read) return false;
    // Written in exact hundredths, or with the sum's noise by earlier versions: the same sum either way.
    c.hundredths = CountedHundredthsNear(c.hundredths);
    return IsPossibleClock(c, settings);
}

// The real time that may follow a clock: absent in journals of earlier versions.
bool ParseOptionalRealTime(const std::vector<std::string_view>& f, std::size_t at,
                           std::optional<std::int64_t>& ms) {
    if (f.size() == at) {
        ms.reset();
        return true;
    }
    std::int64_t value = 0;
    if (f.size() != at + 1 || !ParseInt(f[at], value) || !IsRealTime(value)) return false;
    ms = value;
    return true;
}

// A record's field: its key followed by the value, as the list declares it.
std::string RecordField(const SettingRow& row, const SettingValue& value) {
    std::string field(row.rideKey);
    if (const auto* number = std::get_if<std::int32_t>(&value)) field += Number(*number);
    if (const auto* on = std::get_if<bool>(&value)) field += *on ? "1" : "0";
    if (const auto* text = std::get_if<std::string>(&value)) field += EscapeJournalText(*text);
    return field;
}

// The value of a record's field; nothing for a field of another key or a value the form could not have
// been running with (for a text: one the setting accepts, and as the form keeps it).
std::optional<SettingValue> RecordValue(const SettingRow& row, std::string_view field) {
    if (!field.starts_with(row.rideKey)) return std::nullopt;
    field.remove_prefix(row.rideKey.size());
    if (row.type == SettingType::Text) {
        std::string text = UnescapeJournalText(field);
        if (!AcceptableText(row, text) || (row.clean && row.clean(text) != text)) return std::nullopt;
        return text;
    }
    std::int32_t number = 0;
    if (!ParseInt(field, number) || !row.rideRange.Holds(number)) return std::nullopt;
    if (row.type == SettingType::Switch) return number != 0;
    return number;
}

// The settings or the setup record: every field of the list's record, in its order.
template <class Record>
std::string RecordLine(std::string_view kind, RideRecord record, SettingField<Record> SettingRow::*field,
                       const Record& values) {
    LineWriter line(kind);
    for (const SettingRow* row : RecordRows(record)) line.Raw(RecordField(*row, (row->*field).get(values)));
    return line.Line();
}

template <class Record>
bool ParseRecord(const std::vector<std::string_view>& f, RideRecord record,
                 SettingField<Record> SettingRow::*field, Record& values) {
    const auto rows = RecordRows(record);
    if (f.size() != rows.size() + 1) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<SettingValue> value = RecordValue(*rows[i], f[i + 1]);
        if (!value) return false;
        (rows[i]->*field).set(values, *value);
    }
    return true;
}

bool ValidCell(std::int32_t col, std::int32_t row) {
    return (col == 0 || col == 1) && row >= 1 && row <= kMaxRow;
}

// Seconds from the ride's start to a loud sample: a sound position in seconds, which may lie before the
// start (a sound heard while Autostart was armed).
bool IsPossibleExactSeconds(double seconds) {
    constexpr double kLimit = static_cast<double>(kMaxRideSample) / kRideSampleRate;
    return std::isfinite(seconds) && std::fabs(seconds) <= kLimit;
}

// The race time the clock's counters hold, in seconds.
double ClockSeconds(const JournalContents::Clock& c) {
    return (static_cast<double>(c.elapsedHour) * 60 + c.elapsedMin) * 60 + c.elapsedSec +
           c.hundredths / 100.0;
}

// Applies one complete line; false when it cannot be read.
bool ApplyLine(std::string_view line, JournalContents& j) {
    const auto f = SplitFields(line);
    const std::string_view kind = f[0];
    if (kind == "pass" || kind == "manual") {
        // pass ROW TEXT EXACT CLOCK…; a hand pass has no sound, so no exact time: manual ROW TEXT CLOCK…
        const bool manual = kind == "manual";
        const std::size_t clockAt = manual ? 3 : 4;
        JournalContents::Cell cell;
        JournalContents::Clock clock;
        cell.pass = true;
        cell.manual = manual;
        cell.col = 1;
        if (f.size() != clockAt + kClockFields || !ParseInt(f[1], cell.row) ||
            (!manual &&
             (!ParseReal(f[3], cell.exactSeconds) || !IsPossibleExactSeconds(cell.exactSeconds))) ||
            !ParseClock(f, clockAt, clock, j.settings) || !ValidCell(1, cell.row))
            return false;
        cell.text = UnescapeJournalText(f[2]);
        if (!IsPassTimeText(cell.text)) return false;
        if (!manual) j.heardPasses.push_back({ClockSeconds(clock), clock.rideSample});
        j.cells.push_back(std::move(cell));
        j.passes += 1;
        j.passRow = j.cells.back().row + 1;
        j.clock = std::move(clock);
        return true;
    }
    if (kind == "strike" || kind == "return") {
        JournalContents::Cell cell;
        cell.kind =
            kind == "strike" ? JournalContents::Cell::Kind::Strike : JournalContents::Cell::Kind::Return;
        if (f.size() != 2 || !ParseInt(f[1], cell.row) || !ValidCell(1, cell.row)) return false;
        j.cells.push_back(std::move(cell));
        return true;
    }
    if (kind == "insert") {
        JournalContents::Cell cell;
        cell.kind = JournalContents::Cell::Kind::Insert;
        cell.col = 1;
        // The rows below move down: the row of the next pass must stay within the log.
        if (f.size() != 4 || !ParseInt(f[1], cell.row) || !ValidCell(1, cell.row) || cell.row > j.passRow ||
            j.passRow >= kMaxRow)
            return false;
        cell.text = UnescapeJournalText(f[2]);
        cell.number = UnescapeJournalText(f[3]);
        // Typed by the operator, so any hundredths, but in the log's own form.
        const std::optional<Hundredths> at = ParsePassTime(cell.text);
        if (!at || FormatPassTime(*at) != cell.text) return false;
        j.cells.push_back(std::move(cell));
        j.passes += 1;
        j.passRow += 1;
        return true;
    }
    if (kind == "onset") {
        JournalContents::Cell cell;
        cell.kind = JournalContents::Cell::Kind::Onset;
        cell.col = 1;
        if (f.size() != 3 || !ParseInt(f[1], cell.row) || !ValidCell(1, cell.row) ||
            !ParseReal(f[2], cell.exactSeconds) || !IsPossibleExactSeconds(cell.exactSeconds))
            return false;
        j.cells.push_back(std::move(cell));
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
        std::optional<std::int64_t> realMs;
        if (f.size() < 6 || (f[1] != "fresh" && f[1] != "resume") || !ParseInt(f[4], passRow) ||
            !ParseClock(f, 5, clock, j.settings) || !ParseOptionalRealTime(f, 5 + kClockFields, realMs) ||
            passRow < 1 || passRow > kMaxRow + 1)
            return false;
        if (passRow > j.passRow) j.passRow = passRow;
        if (f[1] == "resume") j.resumed = true;
        j.running = true;
        j.lastRunning.reset();
        if (realMs) j.lastRunning = JournalContents::Moment{clock, *realMs};
        j.clock = std::move(clock);
        return true;
    }
    if (kind == "beat") {
        JournalContents::Moment moment;
        // Beats come only from a running ride, each later than the moment before it.
        if (!j.running || f.size() != 2 + kClockFields || !ParseInt(f[1], moment.realMs) ||
            !IsRealTime(moment.realMs) || !ParseClock(f, 2, moment.clock, j.settings) ||
            (j.lastRunning && moment.realMs < j.lastRunning->realMs))
            return false;
        j.clock = moment.clock;
        j.lastRunning = std::move(moment);
        return true;
    }
    if (kind == "stop") {
        JournalContents::Clock clock;
        std::optional<std::int64_t> realMs;
        if (!ParseClock(f, 1, clock, j.settings) || !ParseOptionalRealTime(f, 1 + kClockFields, realMs))
            return false;
        j.running = false;
        j.lastRunning.reset();
        j.clock = std::move(clock);
        return true;
    }
    if (kind == "nosound" || kind == "sound") {
        // Only marks where the recording holds silence for a time without sound; restores nothing.
        JournalContents::Clock clock;
        return j.running && f.size() == 1 + kClockFields && ParseClock(f, 1, clock, j.settings);
    }
    if (kind == "settings") {
        JournalContents::Settings settings;
        if (!ParseRecord(f, RideRecord::Settings, &SettingRow::rideSettings, settings)) return false;
        j.settings = settings;
        return true;
    }
    if (kind == "setup") {
        JournalContents::Setup setup;
        if (!ParseRecord(f, RideRecord::Setup, &SettingRow::rideSetup, setup)) return false;
        j.setup = std::move(setup);
        return true;
    }
    if (kind == "autostart") {
        // Only the ride's first Start counts: its recording is the one re-timed.
        std::int64_t samples = 0;
        if (!j.running || f.size() != 2 || !ParseInt(f[1], samples) || !InRange(samples, 0, kRideSampleRate))
            return false;
        if (!j.autostart && !j.resumed) j.autostart = samples;
        return true;
    }
    if (kind == "restored") return f.size() == 2;
    if (kind == "closed") {
        if (f.size() != 3) return false;
        j.closed = true;
        return true;
    }
    return false;
}

}  // namespace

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
                out += c;
                out += next;
        }
        ++i;
    }
    return out;
}

std::string JournalHeaderLine(std::string_view started) {
    return LineWriter(kMagic).Raw(kVersion).Text(started).Line();
}

std::string JournalSettingsLine(const JournalContents::Settings& s) {
    return RecordLine("settings", RideRecord::Settings, &SettingRow::rideSettings, s);
}

std::string JournalSetupLine(const JournalContents::Setup& s) {
    return RecordLine("setup", RideRecord::Setup, &SettingRow::rideSetup, s);
}

std::string JournalStartLine(bool resume, std::string_view localTime, std::string_view recording,
                             std::int32_t passRow, const JournalContents::Clock& clock,
                             std::optional<std::int64_t> realMs) {
    LineWriter line("start");
    line.Raw(resume ? "resume" : "fresh")
        .Text(localTime)
        .Text(recording.empty() ? std::string_view("-") : recording)
        .Int(passRow)
        .Clock(clock);
    if (realMs) line.Int(*realMs);
    return line.Line();
}

std::string JournalBeatLine(std::int64_t realMs, const JournalContents::Clock& clock) {
    return LineWriter("beat").Int(realMs).Clock(clock).Line();
}

std::string JournalPassLine(std::int32_t row, std::string_view timeText, double exactSeconds,
                            const JournalContents::Clock& clock) {
    // Microseconds: well below the 45 us between two samples.
    return LineWriter("pass").Int(row).Text(timeText).Raw(Fixed(exactSeconds, 6)).Clock(clock).Line();
}

std::string JournalManualPassLine(std::int32_t row, std::string_view timeText,
                                  const JournalContents::Clock& clock) {
    return LineWriter("manual").Int(row).Text(timeText).Clock(clock).Line();
}

std::string JournalStrikeLine(std::int32_t row, bool struck) {
    return LineWriter(struck ? "strike" : "return").Int(row).Line();
}

std::string JournalInsertLine(std::int32_t row, std::string_view timeText, std::string_view number) {
    return LineWriter("insert").Int(row).Text(timeText).Text(number).Line();
}

std::string JournalOnsetLine(std::int32_t row, double exactSeconds) {
    return LineWriter("onset").Int(row).Raw(Fixed(exactSeconds, 6)).Line();
}

std::string JournalSoundLine(bool back, const JournalContents::Clock& clock) {
    return LineWriter(back ? "sound" : "nosound").Clock(clock).Line();
}

std::string JournalEditLine(std::int32_t col, std::int32_t row, std::string_view text) {
    return LineWriter("edit").Int(col).Int(row).Text(text).Line();
}

std::string JournalStopLine(const JournalContents::Clock& clock, std::optional<std::int64_t> realMs) {
    LineWriter line("stop");
    line.Clock(clock);
    if (realMs) line.Int(*realMs);
    return line.Line();
}

std::string JournalAutostartLine(std::int64_t samplesBefore) {
    return LineWriter("autostart").Int(samplesBefore).Line();
}

std::string JournalRestoredLine(std::string_view localTime) {
    return LineWriter("restored").Text(localTime).Line();
}

std::string JournalClosedLine(std::string_view reason, std::string_view localTime) {
    return LineWriter("closed").Raw(reason).Text(localTime).Line();
}

JournalContents ParseJournal(std::string_view text) {
    JournalContents j;
    std::size_t start = 0;
    std::int64_t number = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;  // a cut last line, or the end
        std::string_view line = text.substr(start, end - start);
        ++number;
        // A file that passed through an editor that writes CR LF.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (number == 1) {
            const auto f = SplitFields(line);
            if (f.size() != 3 || f[0] != kMagic || f[1] != kVersion) return j;
            j.valid = true;
            j.started = UnescapeJournalText(f[2]);
        } else if (!ApplyLine(line, j)) {
            j.skippedLines += 1;
            if (j.skippedLineNumbers.size() < JournalContents::kListedLines)
                j.skippedLineNumbers.push_back(number);
        }
        start = end + 1;
        j.completeBytes = start;
    }
    return j;
}

std::string JournalErrorText(int error) {
    // A link or anything but a regular file at a journal's name.
    if (error == EINVAL) return "это не файл журнала";
    if (error == EWOULDBLOCK) return "журнал открыт в другом окне Korvane";
    return SystemErrorText(error);
}

JournalContents ReadJournal(const std::filesystem::path& path) {
    std::string text;
    if (const int error = JournalFile::ReadWhole(path, text); error != 0)
        throw Error("Не удалось прочитать журнал заезда «" + path.string() + "»: " + JournalErrorText(error));
    return ParseJournal(text);
}

}  // namespace korvane
