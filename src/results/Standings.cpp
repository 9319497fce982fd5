#include "results/Standings.h"

#include <algorithm>

#include "results/StartList.h"
#include "ui/StringGrid.h"

namespace korvane {

namespace {

// Twelve digits keep every sum far below the range of 64 bits; no clock reaches them.
constexpr std::size_t kMaxDigits = 12;

std::optional<std::int64_t> Digits(std::string_view text, std::size_t minLength, std::size_t maxLength) {
    if (text.size() < minLength || text.size() > maxLength) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

void AppendClockNumber(std::string& out, std::int64_t value) {
    if (value <= 9) out += '0';
    out += std::to_string(value);
}

Standings::Competitor ReadRow(const ui::StringGrid& table, int row) {
    Standings::Competitor c;
    c.number = table.Cell(0, row);
    c.row = row;
    Hundredths previous = 0;  // the start of the ride
    for (int col = 1; col < table.ColCount(); ++col) {
        const std::optional<Hundredths> pass = ParsePassTime(table.Cell(col, row));
        if (!pass) continue;
        Standings::Lap lap{col, *pass, std::nullopt};
        if (*pass > previous) lap.duration = *pass - previous;
        previous = *pass;
        c.laps.push_back(lap);
    }
    if (c.laps.empty()) return c;
    c.lastLap = c.laps.back().duration;
    Hundredths timed = 0;
    for (const Standings::Lap& lap : c.laps) {
        if (!lap.duration) continue;
        ++timed;
        if (!c.bestLap || *lap.duration < *c.bestLap) c.bestLap = lap.duration;
    }
    if (timed == 0) return c;
    // The mean, rounded to the nearest hundredth with halves up. Summing shares and remainders
    // instead of the durations: passes typed out of order can make the durations add up past the
    // range of 64 bits.
    Hundredths shares = 0;
    Hundredths remainders = 0;
    for (const Standings::Lap& lap : c.laps) {
        if (!lap.duration) continue;
        shares += *lap.duration / timed;
        remainders += *lap.duration % timed;
    }
    c.averageLap = shares + (remainders + timed / 2) / timed;
    return c;
}

}  // namespace

std::optional<Hundredths> ParsePassTime(std::string_view text) {
    std::int64_t clock[3];  // hours, minutes, seconds
    for (std::int64_t& field : clock) {
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::optional<std::int64_t> value = Digits(text.substr(0, colon), 2, kMaxDigits);
        if (!value) return std::nullopt;
        field = *value;
        text.remove_prefix(colon + 1);
    }
    const std::optional<std::int64_t> hundredths = Digits(text, 2, 2);
    if (!hundredths) return std::nullopt;
    return ((clock[0] * 60 + clock[1]) * 60 + clock[2]) * 100 + *hundredths;
}

std::string FormatPassTime(Hundredths time) {
    time = std::max<Hundredths>(time, 0);
    std::string text;
    AppendClockNumber(text, time / 360000);
    for (const std::int64_t part : {time / 6000 % 60, time / 100 % 60, time % 100}) {
        text += ':';
        AppendClockNumber(text, part);
    }
    return text;
}

std::string LapsWord(int count) {
    const int tens = count % 100;
    const int ones = count % 10;
    if (tens >= 11 && tens <= 14) return "кругов";
    if (ones == 1) return "круг";
    if (ones >= 2 && ones <= 4) return "круга";
    return "кругов";
}

std::string FormatGap(const Standings::Competitor& c) {
    std::string gap;
    if (c.place <= 1) return gap;
    if (c.lapsBehind > 0) {
        gap.append("+").append(std::to_string(c.lapsBehind)).append(" ").append(LapsWord(c.lapsBehind));
    } else if (c.timeBehind) {
        gap.append("+").append(FormatPassTime(*c.timeBehind));
    }
    return gap;
}

Standings ComputeStandings(const ui::StringGrid& table) {
    std::vector<Standings::Competitor> rows;
    rows.reserve(static_cast<std::size_t>(std::max(table.RowCount() - 1, 0)));
    for (int row = 1; row < table.RowCount(); ++row) {
        if (table.Cell(0, row).empty()) continue;
        rows.push_back(ReadRow(table, row));
    }
    // Most laps first; on equal laps the one who got there first; a competitor without a lap goes to
    // the end. Rows keep their table order otherwise. Indexes are sorted, not the records, which are
    // heavy to move about in a long table.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&rows](std::size_t ia, std::size_t ib) {
        const Standings::Competitor& a = rows[ia];
        const Standings::Competitor& b = rows[ib];
        if (a.LapCount() != b.LapCount()) return a.LapCount() > b.LapCount();
        return !a.laps.empty() && a.LastPass() < b.LastPass();
    });
    Standings s;
    s.competitors.reserve(rows.size());
    for (std::size_t i : order) s.competitors.push_back(std::move(rows[i]));
    for (std::size_t i = 0; i < s.competitors.size(); ++i) {
        Standings::Competitor& c = s.competitors[i];
        if (c.laps.empty()) break;
        const Standings::Competitor& leader = s.competitors.front();
        c.place = static_cast<int>(i) + 1;
        c.lapsBehind = leader.LapCount() - c.LapCount();
        if (c.lapsBehind == 0) c.timeBehind = c.LastPass() - leader.LastPass();
        for (const Standings::Lap& lap : c.laps) {
            if (!lap.duration) continue;
            // On an equal time the lap that ended first holds the record.
            const bool better = !s.best || *lap.duration < s.best->duration ||
                                (*lap.duration == s.best->duration && lap.pass < s.best->pass);
            if (better) s.best = Standings::BestLap{i, lap.lap, lap.pass, *lap.duration};
        }
    }
    return s;
}

const std::vector<std::string>& StandingsHeader() {
    static const std::vector<std::string> header = {
        "Место", "Участник №", "Кругов", "Последний круг", "Лучший круг", "Средний круг", "Отставание"};
    return header;
}

std::vector<std::string> StandingsCells(const Standings::Competitor& c) {
    const auto time = [](const std::optional<Hundredths>& t) { return t ? FormatPassTime(*t) : ""; };
    return {c.place > 0 ? std::to_string(c.place) : "",
            c.number,
            std::to_string(c.LapCount()),
            time(c.lastLap),
            time(c.bestLap),
            time(c.averageLap),
            FormatGap(c)};
}

namespace {

std::string StandingsTsv(const Standings& s, bool named) {
    std::string out;
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out += '\t';
            // A number typed with a TAB or a line break in it must not split its line.
            for (char ch : cells[i]) out += ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch;
        }
        out += '\n';
    };
    line(named ? WithNameColumn(StandingsHeader(), kNameHeader) : StandingsHeader());
    for (const Standings::Competitor& c : s.competitors)
        line(named ? WithNameColumn(StandingsCells(c), c.name) : StandingsCells(c));
    return out;
}

}  // namespace

std::string FormatStandingsTsv(const Standings& s) {
    return StandingsTsv(s, false);
}

void NameCompetitors(Standings& s, const StartList& riders) {
    for (Standings::Competitor& c : s.competitors) c.name = riders.NameOf(c.number);
}

std::vector<std::string> WithNameColumn(std::vector<std::string> cells, std::string name) {
    const std::size_t at = std::min(kNameColumn, cells.size());
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at), std::move(name));
    return cells;
}

std::string FormatNamedStandingsTsv(const Standings& s) {
    return StandingsTsv(s, true);
}

}  // namespace korvane
