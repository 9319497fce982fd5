/*
 * Splits separated text into records and writes cells back as comma-separated lines. The reader
 * goes over the bytes once, gathering a field, then a record, then the result; two flags tell
 * whether it stands inside quotes and whether the current field has begun. For writing, CsvLine
 * passes each field through CsvField, which only quotes. The apostrophe against formulas is a
 * separate step: the caller applies SpreadsheetText to the cells beforehand, and
 * FromSpreadsheetText takes it off again.
 */
#include "export/Csv.h"

namespace korvane {

CsvParse ParseCsv(std::string_view text, char separator, std::size_t maxRecords, std::size_t maxField) {
    CsvParse out;
    CsvRecord record;
    std::string field;
    bool quoted = false;        // inside a quoted field
    bool fieldStarted = false;  // the field has a character, or its opening quote, already
    int line = 1;
    int quoteLine = 0;
    record.line = 1;
    const auto fail = [&out](std::string message) {
        // Records read before the failure are dropped, so a result never carries both records and
        // an error.
        out.records.clear();
        out.error = std::move(message);
        return out;
    };
    const auto endField = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        fieldStarted = false;
    };
    const auto endRecord = [&] {
        endField();
        out.records.push_back(std::move(record));
        record = CsvRecord{};
        // The next record takes the current line number, so a line end must be counted before this
        // runs.
        record.line = line;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (field.size() > maxField)
            return fail("строка " + std::to_string(record.line) + ": поле длиннее " +
                        std::to_string(maxField) + " байт");
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            // CR LF inside quotes counts once, at its LF, though both bytes stay in the field.
            if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
            field += c;
            continue;
        }
        if (c == separator) {
            endField();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            if (out.records.size() >= maxRecords)
                return fail("в файле больше " + std::to_string(maxRecords) + " строк");
            endRecord();
        } else if (c == '"' && !fieldStarted) {
            // After the closing quote fieldStarted stays true, so a later quote in the same field
            // is an ordinary character.
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        return fail("строка " + std::to_string(quoteLine) + ": кавычка открыта и не закрыта до конца файла");
    // The last line, when the text does not end with a line end.
    if (fieldStarted || !record.fields.empty()) {
        // A text ending in a separator comes here with fieldStarted false but a field already
        // stored: "a," gives "a" and an empty field.
        if (out.records.size() >= maxRecords)
            return fail("в файле больше " + std::to_string(maxRecords) + " строк");
        endRecord();
    }
    return out;
}

std::string CsvField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// A formula's first sign, or apostrophes before one: a text that itself begins with the apostrophe
// SpreadsheetText adds gets one more, so that FromSpreadsheetText gives back every text as it was.
bool BeginsLikeAFormula(std::string_view text) {
    const std::size_t sign = text.find_first_not_of('\'');
    return sign != std::string_view::npos &&
           std::string_view("=+-@\t\r").find(text[sign]) != std::string_view::npos;
}

}  // namespace

std::string SpreadsheetText(std::string_view text) {
    return BeginsLikeAFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string_view FromSpreadsheetText(std::string_view text) {
    // The test looks past the first apostrophe: '=1 becomes =1 and ''=1 becomes '=1, while 'abc
    // keeps its apostrophe. The result points into the caller's text.
    return text.starts_with('\'') && BeginsLikeAFormula(text.substr(1)) ? text.substr(1) : text;
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
    return out;
}

}  // namespace korvane
