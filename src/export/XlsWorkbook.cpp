#include "export/XlsWorkbook.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "export/CellName.h"
#include "export/CompoundFile.h"
#include "export/TextEncoding.h"
#include "ui/Error.h"

namespace korvane {

namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kNumberRecord = 0x0203;

// The longest record body; longer data goes on in CONTINUE records.
constexpr std::size_t kMaxRecordData = 8224;

// XF 0 to 14 are the built-in style XFs, XF 15 the default cell format that every cell uses.
constexpr std::uint16_t kStyleXfCount = 15;
constexpr std::uint16_t kCellXf = 15;

void Put8(std::string& out, std::uint8_t v) {
    out.push_back(static_cast<char>(v));
}

void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutDouble(std::string& out, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    Put32(out, static_cast<std::uint32_t>(bits));
    Put32(out, static_cast<std::uint32_t>(bits >> 32));
}

void Record(std::string& out, std::uint16_t type, const std::string& data) {
    Put16(out, type);
    Put16(out, static_cast<std::uint16_t>(data.size()));
    out += data;
}

// 8-bit ("compressed") characters are allowed only when every character is below 256.
bool Compressible(std::u16string_view s) {
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

void PutChars(std::string& out, std::u16string_view s, bool compressed) {
    for (char16_t c : s) compressed ? Put8(out, static_cast<std::uint8_t>(c)) : Put16(out, c);
}

// A string with an 8-bit length, as in FONT and BOUNDSHEET.
void PutShortString(std::string& out, std::u16string_view s) {
    const bool compressed = Compressible(s);
    Put8(out, static_cast<std::uint8_t>(s.size()));
    Put8(out, compressed ? 0x00 : 0x01);
    PutChars(out, s, compressed);
}

void Bof(std::string& out, std::uint16_t substreamType) {
    std::string d;
    Put16(d, 0x0600);  // BIFF8
    Put16(d, substreamType);
    Put16(d, 0x0DBB);  // build
    Put16(d, 0x07CC);  // year 1996
    Put32(d, 0);       // file history flags
    Put32(d, 0x0006);  // reading the file needs BIFF8 (coded as 6)
    Record(out, kBof, d);
}

void Window1(std::string& out) {
    std::string d;
    Put16(d, 0);  // window position and size, in twips
    Put16(d, 0);
    Put16(d, 0x3000);
    Put16(d, 0x2000);
    Put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs shown
    Put16(d, 0);       // active sheet
    Put16(d, 0);       // first visible tab
    Put16(d, 1);       // selected sheets
    Put16(d, 600);     // tab bar width, in thousandths
    Record(out, kWindow1, d);
}

void Font(std::string& out) {
    std::string d;
    Put16(d, 200);     // 10 pt, in twentieths of a point
    Put16(d, 0);       // no italic, strike-out, outline or shadow
    Put16(d, 0x7FFF);  // automatic colour
    Put16(d, 400);     // normal weight
    Put16(d, 0);       // no super- or subscript
    Put8(d, 0);        // no underline
    Put8(d, 0);        // font family left to the reader
    Put8(d, 1);        // character set: the system default, Arial covers Cyrillic anyway
    Put8(d, 0);
    PutShortString(d, u"Arial");
    Record(out, kFont, d);
}

void Xf(std::string& out, bool style) {
    std::string d;
    Put16(d, 0);  // font 0
    Put16(d, 0);  // number format 0, "General"
    // Locked; a style XF has no parent (0xFFF), the cell XF has the Normal style XF 0 as parent.
    Put16(d, style ? 0xFFF5 : 0x0001);
    Put8(d, 0x20);  // general horizontal alignment, bottom vertical alignment
    Put8(d, 0);     // no rotation
    Put8(d, 0);     // no indent, no shrinking, reading order by context
    // Attribute groups: the Normal style defines them all; the other built-in styles only the font;
    // the cell XF takes them all from its parent.
    Put8(d, style ? 0xF4 : 0x00);
    Put32(d, 0);       // no borders
    Put32(d, 0);       // no border colours, no fill pattern
    Put16(d, 0x20C0);  // pattern colours: system window text and window background
    Record(out, kXf, d);
}

void NormalStyle(std::string& out) {
    std::string d;
    Put16(d, 0x8000);  // built-in style of XF 0
    Put8(d, 0x00);     // "Normal"
    Put8(d, 0xFF);     // no outline level
    Record(out, kStyle, d);
}

// Writes the shared string table into SST and CONTINUE records, and the EXTSST index of it. A
// string's header and first character never part; when its characters go on in a CONTINUE record,
// that record starts with the option byte of the continued part.
class SstWriter {
  public:
    SstWriter(std::string& out, std::uint32_t total, std::uint32_t unique) : out_(out) {
        Put32(record_, total);
        Put32(record_, unique);
    }

    void Add(std::u16string_view s, bool bucketStart) {
        const bool compressed = Compressible(s);
        const std::size_t charSize = compressed ? 1 : 2;
        if (Room() < 3 + (s.empty() ? 0 : charSize)) Flush();
        if (bucketStart) {
            // Where the string starts in the stream, and within its record counted from the record header.
            const std::size_t inRecord = 4 + record_.size();
            buckets_.push_back(
                {static_cast<std::uint32_t>(out_.size() + inRecord), static_cast<std::uint16_t>(inRecord)});
        }
        Put16(record_, static_cast<std::uint16_t>(s.size()));
        Put8(record_, compressed ? 0x00 : 0x01);
        for (std::size_t pos = 0; pos < s.size();) {
            std::size_t take = std::min(Room() / charSize, s.size() - pos);
            // A surrogate pair stays together.
            if (take > 0 && pos + take < s.size() && s[pos + take - 1] >= 0xD800 &&
                s[pos + take - 1] <= 0xDBFF)
                --take;
            if (take == 0) {
                Flush();
                Put8(record_, compressed ? 0x00 : 0x01);
                continue;
            }
            PutChars(record_, s.substr(pos, take), compressed);
            pos += take;
        }
    }

    // Writes the last record and the index; `perBucket` strings share one index entry.
    void Finish(std::uint16_t perBucket) {
        Flush();
        std::string d;
        Put16(d, perBucket);
        for (const Bucket& b : buckets_) {
            Put32(d, b.streamPos);
            Put16(d, b.recordOffset);
            Put16(d, 0);
        }
        Record(out_, kExtSst, d);
    }

  private:
    struct Bucket {
        std::uint32_t streamPos;
        std::uint16_t recordOffset;
    };

    std::size_t Room() const { return kMaxRecordData - record_.size(); }

    void Flush() {
        Record(out_, first_ ? kSst : kContinue, record_);
        record_.clear();
        first_ = false;
    }

    std::string& out_;
    std::string record_;
    bool first_ = true;
    std::vector<Bucket> buckets_;
};

}  // namespace

XlsWorkbook::XlsWorkbook(std::string sheetName, int rows, int cols)
    : sheetName_(std::move(sheetName)), rows_(std::max(rows, 0)), cols_(std::max(cols, 0)) {
    if (sheetName_.empty() || Utf8ToUtf16(sheetName_).size() > 31)
        throw std::invalid_argument("a sheet name has 1 to 31 characters");
    CheckSize(rows_, cols_);
    cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), kNoCell);
}

void XlsWorkbook::CheckSize(int rows, int cols) {
    if (cols > kMaxCols)
        throw Error("Таблица слишком широка для файла Excel: " + std::to_string(cols) +
                    " столбцов, а лист вмещает не больше " + std::to_string(kMaxCols));
    if (rows > kMaxRows)
        throw Error("Таблица слишком длинна для файла Excel: " + std::to_string(rows) +
                    " строк, а лист вмещает не больше " + std::to_string(kMaxRows));
}

void XlsWorkbook::CheckText(int row, int col, std::string_view utf8) {
    // A text has no more UTF-16 units than UTF-8 bytes: only a long one needs counting.
    if (utf8.size() <= static_cast<std::size_t>(kMaxTextLength)) return;
    const std::size_t length = Utf8ToUtf16(utf8).size();
    if (length > static_cast<std::size_t>(kMaxTextLength))
        throw Error("Текст ячейки " + CellName(row + 1, col + 1) +
                    " слишком длинный для файла Excel: " + std::to_string(length) +
                    " знаков, а ячейка вмещает не больше " + std::to_string(kMaxTextLength));
}

std::uint32_t& XlsWorkbook::CellAt(int row, int col) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) throw std::out_of_range("cell outside the sheet");
    return cells_[static_cast<std::size_t>(row) * cols_ + col];
}

std::uint32_t XlsWorkbook::Intern(std::u16string text) {
    auto [it, added] = index_.try_emplace(text, static_cast<std::uint32_t>(strings_.size()));
    if (added) strings_.push_back(std::move(text));
    return it->second;
}

void XlsWorkbook::SetText(int row, int col, std::string_view utf8) {
    std::uint32_t& cell = CellAt(row, col);
    CheckText(row, col, utf8);
    std::u16string text = Utf8ToUtf16(utf8);
    cell = Intern(std::move(text));
}

void XlsWorkbook::SetNumber(int row, int col, double value) {
    std::uint32_t& cell = CellAt(row, col);
    numbers_.push_back(value);
    cell = kNumber | static_cast<std::uint32_t>(numbers_.size() - 1);
}

std::string XlsWorkbook::Stream() const {
    std::string out;

    // Workbook globals.
    Bof(out, 0x0005);
    {
        std::string d;
        Put16(d, 1200);  // texts are UTF-16
        Record(out, kCodePage, d);
    }
    Window1(out);
    Font(out);
    for (int i = 0; i < kStyleXfCount; ++i) Xf(out, true);
    Xf(out, false);
    NormalStyle(out);

    std::size_t sheetOffsetAt = 0;
    {
        std::string d;
        Put32(d, 0);  // stream position of the sheet's BOF, patched below
        Put8(d, 0);   // visible
        Put8(d, 0);   // worksheet
        PutShortString(d, Utf8ToUtf16(sheetName_));
        sheetOffsetAt = out.size() + 4;
        Record(out, kBoundSheet, d);
    }

    // Readers find a string through the index in steps of `perBucket` strings; the index itself must
    // fit in one record, so it has at most 128 entries.
    const std::uint32_t unique = static_cast<std::uint32_t>(strings_.size());
    const std::uint16_t perBucket =
        static_cast<std::uint16_t>(std::max<std::uint32_t>(8, (unique + 127) / 128));
    const auto texts =
        static_cast<std::uint32_t>(std::count_if(cells_.begin(), cells_.end(), [](std::uint32_t cell) {
            return cell != kNoCell && !(cell & kNumber);
        }));
    SstWriter sst(out, texts, unique);
    for (std::uint32_t i = 0; i < unique; ++i) sst.Add(strings_[i], i % perBucket == 0);
    sst.Finish(perBucket);
    Record(out, kEof, {});

    const auto sheetOffset = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[sheetOffsetAt + i] = static_cast<char>((sheetOffset >> (8 * i)) & 0xFF);

    // The worksheet.
    Bof(out, 0x0010);
    {
        // The rows and columns that hold cells; all 0 for a sheet without any.
        int firstRow = 0, endRow = 0, firstCol = 0, endCol = 0;
        bool any = false;
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < cols_; ++c) {
                if (cells_[static_cast<std::size_t>(r) * cols_ + c] == kNoCell) continue;
                if (!any) {
                    firstRow = r;
                    firstCol = c;
                    any = true;
                }
                firstCol = std::min(firstCol, c);
                endRow = r + 1;
                endCol = std::max(endCol, c + 1);
            }
        }
        std::string d;
        Put32(d, static_cast<std::uint32_t>(firstRow));
        Put32(d, static_cast<std::uint32_t>(endRow));
        Put16(d, static_cast<std::uint16_t>(firstCol));
        Put16(d, static_cast<std::uint16_t>(endCol));
        Put16(d, 0);
        Record(out, kDimensions, d);
    }
    {
        std::string d;
        // Grid lines, headings, zero values and outline symbols shown, default grid colour, sheet
        // selected and active.
        Put16(d, 0x06B6);
        Put16(d, 0);   // top row shown
        Put16(d, 0);   // left column shown
        Put16(d, 64);  // grid line colour: the system's
        Put16(d, 0);
        Put16(d, 0);  // zoom of the page break preview: default
        Put16(d, 0);  // zoom of the normal view: default
        Put32(d, 0);
        Record(out, kWindow2, d);
    }
    std::string d;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c) {
            const std::uint32_t cell = cells_[static_cast<std::size_t>(r) * cols_ + c];
            if (cell == kNoCell) continue;
            d.clear();
            Put16(d, static_cast<std::uint16_t>(r));
            Put16(d, static_cast<std::uint16_t>(c));
            Put16(d, kCellXf);
            if (cell & kNumber) {
                PutDouble(d, numbers_[cell & ~kNumber]);
                Record(out, kNumberRecord, d);
            } else {
                Put32(d, cell);
                Record(out, kLabelSst, d);
            }
        }
    }
    Record(out, kEof, {});
    return out;
}

std::string XlsWorkbook::FileBytes() const {
    return BuildCompoundFile(u"Workbook", Stream());
}

}  // namespace korvane
