/*
 * Fills a page template with a race snapshot and returns finished HTML. RacePageHtml walks the
 * template once and asks a lookup for the text behind each mark; the lookup takes plain values
 * from the clock and table rows from the helpers above it. The helpers receive raw text: times
 * pass through DurationText, and HtmlEscaped is applied once, where text enters the markup.
 * Nothing here is kept between calls.
 */
#include "net/RacePage.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "results/Columns.h"

namespace korvane {

namespace {

// Empty text counts as no number, so DurationText refuses a time with its hours missing, such as
// ":00:28:21".
bool Digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The text is raw, since Row escapes it. The class name is only a view, written out unescaped, so
// its characters must outlive the cell.
struct Cell {
    std::string text;
    std::string_view className;
};

std::string Row(const std::vector<Cell>& cells, std::string_view tag) {
    std::string out = "<tr>";
    for (const Cell& cell : cells) {
        out += '<';
        out += tag;
        if (tag == "th") out += " scope=\"col\"";
        if (!cell.className.empty()) {
            out += " class=\"";
            out += cell.className;
            out += '"';
        }
        out += '>' + HtmlEscaped(cell.text) + "</";
        out += tag;
        out += '>';
    }
    return out + "</tr>";
}

// A cell as the page shows it: lap times and gaps as durations, a lap time not known as "—".
std::string PageText(CellKind kind, const std::string& cell) {
    // An unknown gap stays blank where an unknown lap time gets a dash, because DurationText
    // returns empty text unchanged.
    switch (kind) {
        case CellKind::kLapTime:
            return cell.empty() ? std::string("—") : DurationText(cell);
        case CellKind::kGap:
            return DurationText(cell);
        case CellKind::kText:
        case CellKind::kCount:
        case CellKind::kPlace:
            break;
    }
    return cell;
}

std::string PageRow(const Standings::Competitor& c, const ColumnChoice& columns) {
    std::vector<Cell> cells;
    cells.reserve(columns.size());
    for (const StandingsColumn* column : columns)
        cells.push_back({PageText(column->kind, column->cell(c)), column->pageClass});
    // Row's result begins with "<tr>"; dropping its first three characters leaves the ">" that
    // closes the tag once the attribute has been written in.
    const std::string row = Row(cells, "td");
    // The script finds a competitor's row by its number.
    return "<tr data-number=\"" + HtmlEscaped(c.number) + "\"" + row.substr(3);
}

// A short heading spells out what it abbreviates.
std::string StandingsHead(const ColumnChoice& columns) {
    std::string out = "<tr>";
    for (const StandingsColumn* column : columns) {
        out += "<th scope=\"col\"";
        // This tests the first character, so an empty class gives no attribute, but the pointer
        // itself must not be null. The expansion below may be null, which leaves the heading
        // plain.
        if (*column->pageClass) out += " class=\"" + std::string(column->pageClass) + "\"";
        out += '>';
        const std::string heading = HtmlEscaped(column->Heading());
        out += column->expansion
                   ? "<abbr title=\"" + HtmlEscaped(column->expansion) + "\">" + heading + "</abbr>"
                   : heading;
        out += "</th>";
    }
    return out + "</tr>";
}

std::string BestLapText(const Standings& standings) {
    // The best lap refers to its rider by index, so an index past the list is shown as no best
    // lap. The text returned is unescaped; RacePageHtml escapes it.
    if (!standings.best || standings.best->competitor >= standings.competitors.size()) return "—";
    const Standings::BestLap& best = *standings.best;
    const Standings::Competitor& rider = standings.competitors[best.competitor];
    return DurationText(FormatPassTime(best.duration)) + " — № " + rider.number +
           (rider.name.empty() ? std::string() : " " + rider.name) + ", круг " + std::to_string(best.lap);
}

std::string LapRows(const std::vector<std::vector<std::string>>& table) {
    std::string out;
    // Row 0 holds the headings, which LapHead writes. Starting at 1 also makes an empty table give
    // no rows.
    for (std::size_t r = 1; r < table.size(); ++r) {
        std::vector<Cell> cells;
        for (std::size_t i = 0; i < table[r].size(); ++i) {
            const std::string& text = table[r][i];
            cells.push_back(i == 0 ? Cell{text, "number"} : Cell{DurationText(text), ""});
        }
        out += Row(cells, "td");
    }
    return out;
}

std::string LapHead(const std::vector<std::vector<std::string>>& table) {
    // Calling front() on an empty table would be undefined.
    if (table.empty()) return {};
    std::vector<Cell> cells;
    for (const std::string& name : table.front()) cells.push_back({name, ""});
    return Row(cells, "th");
}

bool AnyNamed(const Standings& standings) {
    for (const Standings::Competitor& c : standings.competitors)
        if (!c.name.empty()) return true;
    return false;
}

}  // namespace

std::string DurationText(std::string_view time) {
    const std::string_view sign = time.starts_with('+') ? time.substr(0, 1) : std::string_view();
    const std::string_view rest = time.substr(sign.size());
    // "+00:01:02:03" is split into the sign and the parts 00, 01, 02 and 03. A trailing colon adds
    // an empty part, so the checks below then return the text as it came.
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t colon = rest.find(':', at);
        parts.push_back(rest.substr(at, colon == std::string_view::npos ? colon : colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    if (parts.size() != 4 || !Digits(parts[0])) return std::string(time);
    for (std::size_t i = 1; i < 4; ++i)
        if (parts[i].size() != 2 || !Digits(parts[i])) return std::string(time);
    const int hours = std::stoi(std::string(parts[0]));
    const int minutes = std::stoi(std::string(parts[1]));
    std::string out(sign);
    // Minutes keep their two digits after hours but lose a leading zero without them:
    // "01:05:07:30" gives "1:05:07.30", while "00:05:07:30" gives "5:07.30".
    if (hours > 0) {
        out += std::to_string(hours) + ":";
        out += parts[1];
    } else {
        out += std::to_string(minutes);
    }
    out += ":";
    out += parts[2];
    out += ".";
    out += parts[3];
    return out;
}

std::string RaceStateText(const RaceSnapshot::Clock& clock) {
    if (clock.running) return "Заезд идёт";
    return clock.elapsed == "00:00:00" ? "Заезд не начат" : "Заезд остановлен";
}

std::string HtmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input means the "&" of a reference just written is not escaped again;
    // calling this twice on the same text would do that. Bytes of multi-byte UTF-8 characters
    // never equal these ASCII ones and pass through whole.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string RacePageHtml(std::string_view page, const RaceSnapshot& s) {
    const Standings& standings = s.results->standings;
    const ColumnChoice columns = LiveColumns();
    std::string rows;
    for (const Standings::Competitor& c : standings.competitors) rows += PageRow(c, columns);
    // Marks match by exact name, spaces included. An empty string is a real value that removes the
    // mark, while nullopt means the name is unknown. The table entries are already markup and must
    // not be escaped here.
    const auto value = [&](std::string_view mark) -> std::optional<std::string> {
        if (mark == "elapsed") return HtmlEscaped(s.clock.elapsed);
        if (mark == "remaining") return HtmlEscaped(s.clock.remaining);
        if (mark == "state") return RaceStateText(s.clock);
        if (mark == "best") return HtmlEscaped(BestLapText(standings));
        if (mark == "body-class") return AnyNamed(standings) ? "named" : "";
        if (mark == "standings-head") return StandingsHead(columns);
        if (mark == "standings") return rows;
        // The leading space lets the mark stand directly after a tag's name or an earlier
        // attribute.
        if (mark == "none-hidden") return standings.competitors.empty() ? "" : " hidden";
        if (mark == "laps-head") return LapHead(s.results->lapTable);
        if (mark == "laps-body") return LapRows(s.results->lapTable);
        return std::nullopt;
    };
    std::string out;
    out.reserve(page.size() + rows.size() * 2);
    // Only the template is searched for marks, never the inserted text, so a rider named
    // "{{best}}" is shown by that name.
    for (std::size_t at = 0; at < page.size();) {
        const std::size_t open = page.find("{{", at);
        const std::size_t close = open == std::string_view::npos ? open : page.find("}}", open + 2);
        // With no further complete mark, the rest of the page is copied as it is, including an
        // unclosed "{{".
        if (close == std::string_view::npos) {
            out.append(page.substr(at));
            break;
        }
        out.append(page.substr(at, open - at));
        // For "{{best}}" at offset 10, close is 16, the name is the 4 characters from 12, and the
        // search resumes at 18. An unknown mark is copied back with its braces.
        const std::optional<std::string> text = value(page.substr(open + 2, close - open - 2));
        out += text ? *text : std::string(page.substr(open, close + 2 - open));
        at = close + 2;
    }
    return out;
}

}  // namespace korvane
