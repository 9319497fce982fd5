/*
 * Writes a RaceSnapshot as JSON by joining strings, and wraps ready text as a server-sent event.
 * RaceJson gives the whole race and ClockJson just the version and the clock, both through
 * ClockObject. Text goes through JsonString, which escapes it and replaces broken UTF-8, while
 * counts and places go out as bare numbers. The snapshot is only read; the one thing kept between
 * calls is the column list.
 */
#include "net/RaceJson.h"

#include <cstddef>
#include <optional>
#include <string>

#include "results/Columns.h"

namespace korvane {

namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t at) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The range allowed for the second byte; some lead bytes narrow it below, while later bytes
    // may be anything from 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end when the text is cut
    // inside a character.
    if (at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(at + i);
        // For ED A0 80 the second byte A0 is above the narrowed 9F, so the surrogate is refused.
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// An unknown time is a bare null, not a quoted word.
std::string Time(const std::optional<Hundredths>& time) {
    return time ? JsonString(FormatPassTime(*time)) : std::string("null");
}

std::string ClockObject(const RaceSnapshot::Clock& c) {
    return "{\"elapsed\":" + JsonString(c.elapsed) + ",\"remaining\":" + JsonString(c.remaining) +
           ",\"running\":" + (c.running ? "true" : "false") +
           ",\"rideMinutes\":" + std::to_string(c.rideMinutes) + "}";
}

const char* KindName(CellKind kind) {
    // With no default here, a kind added to the enum and forgotten is reported as text.
    switch (kind) {
        case CellKind::kCount:
            return "count";
        case CellKind::kPlace:
            return "place";
        case CellKind::kLapTime:
            return "lapTime";
        case CellKind::kGap:
            return "gap";
        case CellKind::kText:
            break;
    }
    return "text";
}

// A cell as its kind is written: a count as a number, a lap time not known as null.
std::string CellValue(CellKind kind, const std::string& cell) {
    switch (kind) {
        case CellKind::kCount:
        case CellKind::kPlace:
            // The cell goes out unquoted, so it must already read as a JSON number; any other text
            // would break the whole document.
            return cell.empty() ? std::string("0") : cell;
        case CellKind::kLapTime:
            return cell.empty() ? std::string("null") : JsonString(cell);
        case CellKind::kText:
        case CellKind::kGap:
            break;
    }
    return JsonString(cell);
}

// The live page's columns in its order, with what the page needs to show them.
std::string ColumnsArray() {
    std::string out = "[";
    for (const StandingsColumn* column : LiveColumns()) {
        // Anything beyond the opening bracket means an element is already there and needs a comma.
        if (out.size() > 1) out += ',';
        // A column without an expansion has a null pointer there, so an empty string is sent in
        // its place.
        out += "{\"key\":" + JsonString(column->key) + ",\"title\":" + JsonString(column->title) +
               ",\"heading\":" + JsonString(column->Heading()) +
               ",\"expansion\":" + JsonString(column->expansion ? column->expansion : "") +
               ",\"class\":" + JsonString(column->pageClass) + ",\"kind\":\"" + KindName(column->kind) +
               "\"}";
    }
    return out + "]";
}

// The columns never change while the program runs.
const std::string& LiveColumnsJson() {
    // Built on the first call, which the language makes safe between threads; the reference stays
    // good afterwards.
    static const std::string json = ColumnsArray();
    return json;
}

// A competitor's cells by their columns' keys, in the list's order. The gap is followed by its parts,
// for programs that reckon with them.
std::string CompetitorObject(const Standings::Competitor& c) {
    std::string out = "{";
    for (const StandingsColumn& column : AllStandingsColumns()) {
        if (column.live == LivePlace::kNone) continue;
        // Skipped columns make a counter unreliable, so the text's length tells whether a comma is
        // due.
        if (out.size() > 1) out += ',';
        out += JsonString(column.key) + ":" + CellValue(column.kind, column.cell(c));
        if (column.kind == CellKind::kGap)
            out +=
                ",\"lapsBehind\":" + std::to_string(c.lapsBehind) + ",\"timeBehind\":" + Time(c.timeBehind);
    }
    return out + "}";
}

std::string Row(const std::vector<std::string>& cells) {
    std::string out = "[";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        out += JsonString(cells[i]);
    }
    return out + "]";
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    // A sequence never reaches past the end, so the loop stops exactly at the size; empty text is
    // valid.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string JsonString(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, at);
        if (length == 0) {
            // U+FFFD stands for one bad byte, and the scan resumes at the next. E2 82 41 gives two
            // replacements and then "A", so no good character is swallowed.
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        const char c = text[at];
        // Characters beyond ASCII are copied as they are, since JSON may hold raw UTF-8.
        if (length > 1) {
            out.append(text.substr(at, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
        at += length;
    }
    out += '"';
    return out;
}

std::string RaceJson(const RaceSnapshot& s) {
    // The results pointer must not be null; a default snapshot already holds empty results.
    const Standings& standings = s.results->standings;
    std::string out = "{\"version\":" + std::to_string(s.version) + ",\"clock\":" + ClockObject(s.clock) +
                      ",\"standingsColumns\":" + LiveColumnsJson() + ",\"standings\":[";
    for (std::size_t i = 0; i < standings.competitors.size(); ++i) {
        if (i > 0) out += ',';
        out += CompetitorObject(standings.competitors[i]);
    }
    out += "],\"bestLap\":";
    // The best lap refers to its rider by index, so an index outside the list gives null instead
    // of a read past its end.
    if (standings.best && standings.best->competitor < standings.competitors.size()) {
        const Standings::BestLap& best = *standings.best;
        const Standings::Competitor& rider = standings.competitors[best.competitor];
        out += "{\"number\":" + JsonString(rider.number) + ",\"name\":" + JsonString(rider.name) +
               ",\"lap\":" + std::to_string(best.lap) +
               ",\"time\":" + JsonString(FormatPassTime(best.duration)) + "}";
    } else {
        out += "null";
    }
    const auto& table = s.results->lapTable;
    out += ",\"lapTable\":{\"header\":";
    // Row 0 is the header and the loop below starts at 1; an empty table gives an empty header and
    // no rows.
    out += table.empty() ? std::string("[]") : Row(table.front());
    out += ",\"rows\":[";
    for (std::size_t r = 1; r < table.size(); ++r) {
        if (r > 1) out += ',';
        out += Row(table[r]);
    }
    return out + "]}}";
}

std::string ClockJson(const RaceSnapshot& s) {
    return "{\"version\":" + std::to_string(s.version) + ",\"clock\":" + ClockObject(s.clock) + "}";
}

std::string SseMessage(std::string_view event, std::uint64_t id, std::string_view data) {
    std::string out = "event: ";
    out.append(event);
    // The data must hold no line break, as only its first line would carry the "data: " prefix.
    // The blank line at the end is what makes the browser deliver the event.
    out += "\nid: " + std::to_string(id) + "\ndata: ";
    out.append(data);
    out += "\n\n";
    return out;
}

}  // namespace korvane
