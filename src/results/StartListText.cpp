/*
 * Turns start list files into a StartList and back. Reading collects the bytes and hands them to
 * ParseStartList, which decodes them, picks a separator, splits the text into records, works out
 * from a header which column is which and fills the list row by row. A problem that spoils the
 * whole file ends in Refuse, with an error and no list; one that costs only a row or needs a look
 * becomes a note beside the list. Writing produces a CSV whose header and cell escapes the reading
 * side understands, so a saved list can be read again.
 */
#include "results/StartListText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <optional>

#include "export/Csv.h"
#include "export/SaveFile.h"
#include "export/TextDecoding.h"
#include "io/SystemErrorText.h"

namespace korvane {

namespace {

// Far above any start list (ten thousand riders of long names), far below what could hurt.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
// Lowered, these captions must stay among the words HeaderColumn knows; otherwise the header
// StartListCsv writes would be read back as a rider.
const char* const kHeaderNumber = "Номер";
const char* const kHeaderName = "Имя";
const char* const kHeaderTeam = "Класс/команда";

std::string Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// A name is shown on one line: the line breaks a quoted field may carry become spaces.
std::string OneLine(std::string_view text) {
    std::string out;
    for (char c : Trimmed(text)) {
        // A break after a space or another break is dropped, so a CR LF pair gives one space:
        // "a\r\nb" becomes "a b".
        const bool brk = c == '\r' || c == '\n' || c == '\t';
        if (brk && (out.empty() || out.back() == ' ')) continue;
        out += brk ? ' ' : c;
    }
    return out;
}

// Lower case for ASCII and the Russian alphabet, enough to recognise a header's words.
std::string Lowered(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b >= 'A' && b <= 'Z') {
            out[i] = static_cast<char>(b + 32);
        } else if (b == 0xD0 && i + 1 < out.size()) {
            // These letters take two bytes in UTF-8. А..П keep the lead byte 0xD0, while the small
            // р..я have the lead 0xD1, so Р (D0 A0) becomes р (D1 80). The length of the text
            // never changes.
            const auto c = static_cast<unsigned char>(out[i + 1]);
            if (c >= 0x90 && c <= 0x9F) {
                out[i + 1] = static_cast<char>(c + 0x20);  // А..П -> а..п
            } else if (c >= 0xA0 && c <= 0xAF) {
                out[i] = static_cast<char>(0xD1);  // Р..Я -> р..я
                out[i + 1] = static_cast<char>(c - 0x20);
            } else if (c == 0x81) {
                out[i] = static_cast<char>(0xD1);  // Ё -> ё
                out[i + 1] = static_cast<char>(0x91);
            }
            // Steps over the second byte too, changed or not, so that it is not examined as the
            // start of a character.
            ++i;
        }
    }
    return out;
}

// The values serve as indexes into `found` in ParseStartList: number 1, name 2, team 3. Reordering
// them means changing the indexes there.
enum class Column { None, Number, Name, Team };

// What a header cell names. Whole words only: a rider called "Номеров" is no header.
Column HeaderColumn(std::string_view cell) {
    // Trailing dots and colons go before the comparison, so "Ф.И.О." matches the entry "ф.и.о"; an
    // entry ending in either sign could never match.
    std::string word = Lowered(Trimmed(cell));
    while (!word.empty() && (word.back() == '.' || word.back() == ':')) word.pop_back();
    static const std::array<std::string_view, 14> numbers = {"номер",
                                                             "№",
                                                             "no",
                                                             "nr",
                                                             "number",
                                                             "num",
                                                             "#",
                                                             "bib",
                                                             "ном",
                                                             "номер участника",
                                                             "стартовый номер",
                                                             "участник №",
                                                             "№ участника",
                                                             "start number"};
    static const std::array<std::string_view, 14> names = {
        "имя",          "фио",         "ф.и.о",     "name",   "участник", "фамилия", "фамилия имя",
        "фамилия, имя", "имя фамилия", "спортсмен", "гонщик", "пилот",    "rider",   "имя участника"};
    static const std::array<std::string_view, 14> teams = {
        "класс", "команда", "класс/команда", "команда/класс", "класс или команда", "team",       "class",
        "club",  "клуб",    "категория",     "группа",        "class/team",        "team/class", "зачёт"};
    for (std::string_view n : numbers)
        if (word == n) return Column::Number;
    for (std::string_view n : names)
        if (word == n) return Column::Name;
    for (std::string_view n : teams)
        if (word == n) return Column::Team;
    return Column::None;
}

bool Blank(const CsvRecord& r) {
    for (const std::string& f : r.fields)
        if (!Trimmed(f).empty()) return false;
    return true;
}

// The separator the text is written with: the one found outside quotes on the most lines. On a tie
// TAB, then semicolon, then comma: names often hold commas, rarely the other two. Counted without
// judging the quotes, so that a quote left open is reported by the parse with that separator rather
// than hidden by another that happens to parse.
std::optional<char> DetectSeparator(std::string_view text) {
    std::optional<char> best;
    std::size_t bestScore = 0;
    for (const char sep : {'\t', ';', ','}) {
        // Counts lines, not separators: a line with five commas adds one. For two lines like
        // "1;Иванов, Иван" the semicolon and the comma both score 2, and the semicolon stays
        // because a later candidate must score strictly more.
        std::size_t score = 0;
        bool quoted = false;
        bool seen = false;
        for (const char c : text) {
            if (c == '"') {
                // A doubled quote inside a quoted field flips this twice and leaves the state as
                // it was.
                quoted = !quoted;
            } else if (!quoted && c == sep) {
                seen = true;
            } else if (!quoted && (c == '\n' || c == '\r')) {
                score += seen ? 1 : 0;
                seen = false;
            }
        }
        // The last line may end without a line break, so it is counted here.
        score += seen ? 1 : 0;
        if (score > bestScore) {
            best = sep;
            bestScore = score;
        }
    }
    return best;
}

// A cell as its writer meant it: StartListCsv, like a spreadsheet, puts an apostrophe before a text
// that begins like a formula.
std::string Field(const CsvRecord& r, int col) {
    // A column of -1 or one past the end of a short record reads as empty, so callers need not
    // check the record's length.
    return col >= 0 && static_cast<std::size_t>(col) < r.fields.size()
               ? std::string(FromSpreadsheetText(r.fields[static_cast<std::size_t>(col)]))
               : std::string();
}

// "строки 4 и 9 не в UTF-8, как остальной файл: …", the first few of many lines named.
std::string ForeignLinesNote(const std::vector<int>& lines) {
    constexpr std::size_t kNamed = 10;
    const std::size_t named = std::min(lines.size(), kNamed);
    std::string list;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) list += i + 1 == named && named == lines.size() ? " и " : ", ";
        list += std::to_string(lines[i]);
    }
    if (named < lines.size()) list += " и ещё " + std::to_string(lines.size() - named);
    const bool one = lines.size() == 1;
    return std::string(one ? "строка " : "строки ") + list +
           " не в UTF-8, как остальной файл: " + (one ? "прочитана" : "прочитаны") +
           " как Windows-1251, проверьте в " + (one ? "ней" : "них") + " имена";
}

// The list stays unset, which is how ReadStartListFile tells a refusal from an empty list.
StartListImport Refuse(std::string message) {
    StartListImport out;
    out.error = std::move(message);
    return out;
}

}  // namespace

StartListImport ParseStartList(std::string_view bytes, bool emptyAllowed) {
    if (bytes.size() > kMaxFileBytes)
        return Refuse("файл больше " + std::to_string(kMaxFileBytes / (1024 * 1024)) +
                      " МБ: это не список участников");
    // Tested before the zero bytes below: UTF-16 text usually contains them and would get the less
    // helpful message.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return Refuse("файл в кодировке UTF-16; сохраните его в UTF-8 или Windows-1251");
    if (bytes.find('\0') != std::string_view::npos) return Refuse("это не текстовый файл");
    // Left in place, the mark could stick to the first cell and keep its header word from being
    // recognised.
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    const DecodedText decoded = Utf8OrWindows1251(bytes);
    const std::string& text = decoded.text;

    const std::optional<char> separator = DetectSeparator(text);
    CsvParse parse = ParseCsv(text, separator.value_or(','), kMaxRiders + 100);
    if (!parse.error.empty()) return Refuse(parse.error);
    // A plain text list, "12 Иванов Иван": the number is the first word, the name the rest of the line.
    if (!separator) {
        // A header such as "Номер Имя" is split the same way and so is still recognised below. A
        // line of one word stays a number without a name.
        for (CsvRecord& r : parse.records) {
            if (r.fields.size() != 1) continue;
            const std::string line = Trimmed(r.fields[0]);
            const std::size_t gap = line.find_first_of(" \t");
            if (gap == std::string::npos) continue;
            r.fields = {line.substr(0, gap), Trimmed(line.substr(gap))};
        }
    }

    std::size_t first = 0;
    while (first < parse.records.size() && Blank(parse.records[first])) ++first;
    int numberCol = 0;
    int nameCol = 1;
    int teamCol = 2;
    if (first < parse.records.size()) {
        const CsvRecord& head = parse.records[first];
        // Indexed by Column, -1 for a column not named. The first cell of a kind wins: with
        // "Фамилия;Имя" both cells mean a name, and only the first is used.
        int found[4] = {-1, -1, -1, -1};
        for (std::size_t i = 0; i < head.fields.size(); ++i) {
            const auto kind = static_cast<std::size_t>(HeaderColumn(head.fields[i]));
            if (kind != 0 && found[kind] < 0) found[kind] = static_cast<int>(i);
        }
        // A team word alone does not make a header: such a row is read as a rider, with the
        // columns in their default order.
        if (found[1] >= 0 || found[2] >= 0) {
            ++first;
            // The first column from `from` on that no header word has claimed. At most three are
            // claimed, so the search ends.
            const auto unused = [&found](int from) {
                for (int i = from;; ++i)
                    if (i != found[1] && i != found[2] && i != found[3]) return i;
            };
            numberCol = found[1] >= 0 ? found[1] : unused(0);
            // With "Номер;Город;Класс" the name is taken from column 1, the first one unclaimed.
            // With "Номер;Класс" that is column 2, which the header lacks, so names come out empty
            // unless a row is longer.
            nameCol = found[2] >= 0 ? found[2] : (found[1] >= 0 ? unused(0) : -1);
            if (nameCol < 0) nameCol = unused(0);
            // Under a header without a team column this is -1 and teams stay empty, unlike a file
            // without a header, where the third column is the team.
            teamCol = found[3];
        }
    }

    StartListImport out;
    if (!decoded.windows1251Lines.empty()) out.notes.push_back(ForeignLinesNote(decoded.windows1251Lines));
    StartList list;
    // The line each number was last taken from. Keys are exact texts, as in StartList, so "7" and
    // "07" do not count as a repeat.
    std::map<std::string, int> lineOf;
    for (std::size_t i = first; i < parse.records.size(); ++i) {
        const CsvRecord& r = parse.records[i];
        if (Blank(r)) continue;
        const std::string where = "строка " + std::to_string(r.line);
        const std::string number = Trimmed(Field(r, numberCol));
        if (number.empty()) {
            out.notes.push_back(where + ": нет номера, строка пропущена");
            continue;
        }
        // Measured in bytes of UTF-8, where a Cyrillic letter takes two.
        if (number.size() > kMaxRiderNumber)
            return Refuse(where + ": номер длиннее " + std::to_string(kMaxRiderNumber) + " байт");
        // Trimming removes breaks only at the ends; one inside a quoted field gets this far. The
        // cast matters where char is signed: the bytes of Cyrillic letters would be negative and
        // refused as control characters.
        for (char c : number)
            if (static_cast<unsigned char>(c) < 0x20)
                return Refuse(where + ": в номере «" + OneLine(number) + "» перевод строки или табуляция");
        if (const auto it = lineOf.find(number); it != lineOf.end()) {
            out.notes.push_back("номер " + number + " указан дважды (строки " + std::to_string(it->second) +
                                " и " + std::to_string(r.line) + "): взята строка " + std::to_string(r.line));
        }
        lineOf[number] = r.line;
        // Set replaces the rider of a repeated number, so the later line wins, as the note above
        // says.
        list.Set(
            {number, OneLine(Field(r, nameCol)), teamCol >= 0 ? OneLine(Field(r, teamCol)) : std::string()});
        // Checked after Set, so repeated numbers do not count towards the limit.
        if (list.Size() > kMaxRiders)
            return Refuse("в файле больше " + std::to_string(kMaxRiders) + " участников");
    }
    if (list.Empty() && !emptyAllowed) return Refuse("в файле нет ни одного участника с номером");
    out.list = std::move(list);
    return out;
}

std::string StartListCsv(const StartList& list) {
    std::string out(kUtf8Bom);
    out += CsvLine({kHeaderNumber, kHeaderName, kHeaderTeam});
    for (const StartList::Rider& r : list.Riders())
        out += CsvLine({SpreadsheetText(r.number), SpreadsheetText(r.name), SpreadsheetText(r.team)});
    return out;
}

StartListImport ReadStartListFile(const std::filesystem::path& path) {
    const std::string shown = "«" + path.string() + "»";
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the check
    // for a regular file below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist is an empty list, not an error.
        if (errno == ENOENT) {
            StartListImport empty;
            empty.list.emplace();
            return empty;
        }
        return Refuse("не удалось открыть " + shown + ": " + SystemErrorText(errno));
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read. A directory opens for reading and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refuse(shown + " — не обычный файл");
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            return Refuse("не удалось прочитать " + shown + ": " + SystemErrorText(error));
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        // One byte past the limit is enough for the parser to refuse the file.
        if (bytes.size() > kMaxFileBytes) break;
    }
    ::close(fd);
    // Empty is allowed here because StartListCsv writes just the header for a list without riders,
    // and that file must load again.
    StartListImport read = ParseStartList(bytes, true);
    if (!read.list) read.error = shown + ": " + read.error;
    return read;
}

void WriteStartListFile(const std::filesystem::path& path, const StartList& list) {
    SaveExportFile(path.string(), StartListCsv(list));
}

}  // namespace korvane
