/*
 * Turns the stewards' text into decisions, one line at a time. Each line is cut into a number, a
 * decision word and the remaining text as the reason, and the word is tried as a status, as laps
 * and then as a signed time. The three forms exclude each other, so a word fits at most one. A
 * word that fits none ends the parse with an error and an empty list.
 */
#include "ride/Decision.h"

#include <cstdint>

namespace korvane {

namespace {

// The longest penalty taken: a day. More is a typing slip, not a steward's decision.
constexpr Hundredths kLongestPenalty = Hundredths{24} * 3600 * 100;
constexpr int kMostLaps = 1000;

// The carriage return is cut only at the end, where a line from a CRLF text leaves it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The next word, cut off the front of `text`.
std::string_view NextWord(std::string_view& text) {
    // Leading blanks go first, so runs of spaces or tabs between words count as one gap. At the
    // end of the line the word comes back empty.
    text = Trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// Nine digits at most keep the later multiplication by 100 far inside 64 bits. A sign or an empty
// text is refused, so callers strip the sign first.
std::optional<std::int64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "+10", "-5", "+2.5", "-0.25": seconds with a sign, at most two decimals, as hundredths.
std::optional<Hundredths> SignedSeconds(std::string_view word) {
    if (word.size() < 2 || (word[0] != '+' && word[0] != '-')) return std::nullopt;
    const bool bonus = word[0] == '-';
    word.remove_prefix(1);
    const std::size_t point = word.find_first_of(".,");
    // Without a point, substr takes the whole word, as its length is npos.
    const std::optional<std::int64_t> whole = Digits(word.substr(0, point));
    if (!whole) return std::nullopt;
    Hundredths hundredths = *whole * 100;
    if (point != std::string_view::npos) {
        const std::string_view fraction = word.substr(point + 1);
        const std::optional<std::int64_t> digits = Digits(fraction);
        if (!digits || fraction.size() > 2) return std::nullopt;
        // One decimal means tenths: "+2.5" is 200 + 50 = 250, while "+2.05" is 200 + 5 = 205.
        // "+2." was refused above because its fraction is empty.
        hundredths += fraction.size() == 1 ? *digits * 10 : *digits;
    }
    // Zero is refused as no decision; exactly one day, 8640000, still passes.
    if (hundredths == 0 || hundredths > kLongestPenalty) return std::nullopt;
    return bonus ? -hundredths : hundredths;
}

// "-1L": laps taken away.
std::optional<int> LapsTaken(std::string_view word) {
    if (word.size() < 3 || word[0] != '-' || (word.back() != 'L' && word.back() != 'l')) return std::nullopt;
    // Drops the sign and the closing letter, so "-12L" leaves "12".
    const std::optional<std::int64_t> laps = Digits(word.substr(1, word.size() - 2));
    if (!laps || *laps == 0 || *laps > kMostLaps) return std::nullopt;
    return static_cast<int>(*laps);
}

// The match is exact, so "dns" in small letters is not a status.
std::optional<RiderStatus> StatusWord(std::string_view word) {
    if (word == "DNS") return RiderStatus::Dns;
    if (word == "DNF") return RiderStatus::Dnf;
    if (word == "DSQ") return RiderStatus::Dsq;
    return std::nullopt;
}

}  // namespace

const char* StatusText(RiderStatus status) {
    switch (status) {
        case RiderStatus::Dns:
            return "не стартовал";
        case RiderStatus::Dnf:
            return "сошёл";
        case RiderStatus::Dsq:
            return "дисквалифицирован";
        case RiderStatus::None:
            break;
    }
    return "";
}

DecisionsRead ParseDecisions(std::string_view text) {
    DecisionsRead read;
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        // The last line may lack a newline; then everything left is consumed, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before the skip, so empty and '#' lines keep the number in the error equal to
        // the line in the text.
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        Decision d;
        d.number = std::string(NextWord(line));
        const std::string_view what = NextWord(line);
        // NextWord has already cut two words off: "12 +2.5 late start" leaves "late start". A line
        // with only a number has an empty decision word and is refused below.
        d.reason = std::string(Trimmed(line));
        if (const auto status = StatusWord(what)) {
            d.kind = Decision::Kind::Status;
            d.status = *status;
        } else if (const auto laps = LapsTaken(what)) {
            d.kind = Decision::Kind::LapPenalty;
            d.laps = *laps;
        } else if (const auto time = SignedSeconds(what)) {
            d.kind = Decision::Kind::TimePenalty;
            d.time = *time;
        } else {
            read.decisions.clear();
            read.error = "строка " + std::to_string(lineNo) + ": «" + std::string(what) +
                         "» — не решение. После номера пишется DNS, DNF, DSQ, штраф или бонус в секундах "
                         "(+10, -5) или снятые круги (-1L), затем, если нужно, причина.";
            return read;
        }
        read.decisions.push_back(std::move(d));
    }
    return read;
}

}  // namespace korvane
