/*
 * Checks the workbook's byte stream by splitting it into records and following the link from the
 * sheet's entry to the sheet itself. The records must fill the stream exactly, each within the
 * size limit, with long string data spilling into CONTINUE records. A second test checks the
 * longest text a cell accepts.
 */
#include "export/XlsWorkbook.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/Error.h"

namespace korvane {
namespace {

struct RecordInfo {
    std::uint16_t type;
    std::size_t at;  // stream position of the record header
    std::string data;
};

// Each record is a two-byte type and a two-byte data size, both low byte first, followed by the
// data. The loop stops when fewer than four bytes remain, so a stray tail leaves the last record's
// end short of the stream's size.
std::vector<RecordInfo> Records(const std::string& s) {
    std::vector<RecordInfo> records;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const auto u16 = [&](std::size_t i) {
            return static_cast<std::uint16_t>(static_cast<unsigned char>(s[i]) |
                                              static_cast<unsigned char>(s[i + 1]) << 8);
        };
        const std::uint16_t size = u16(at + 2);
        records.push_back({u16(at), at, s.substr(at + 4, size)});
        at += 4 + size;
    }
    return records;
}

std::uint32_t U32(const std::string& d, std::size_t i) {
    std::uint32_t v = 0;
    // Goes from the highest byte down because the value is stored low byte first: 10 02 00 00
    // gives 0x210.
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(d[i + k]);
    return v;
}

TEST(XlsWorkbook, LinksTheSheetAndKeepsEveryRecordWithinTheLimit) {
    XlsWorkbook book("Results", 400, 6);
    // The running number makes all 2400 texts different, so none can be shared in the string
    // table, and the 0 to 49 trailing "x" vary their lengths so that record boundaries fall at
    // different places in them.
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 6; ++c)
            book.SetText(r, c, "Круг " + std::to_string(r * 6 + c) + std::string(r % 50, 'x'));
    const std::string stream = book.Stream();
    const auto records = Records(stream);
    ASSERT_FALSE(records.empty());
    std::size_t end = 0;
    int continues = 0;
    for (const auto& rec : records) {
        EXPECT_LE(rec.data.size(), 8224u);
        end = rec.at + 4 + rec.data.size();
        if (rec.type == 0x003C) ++continues;
    }
    EXPECT_EQ(end, stream.size());
    // The table's strings are long enough to need CONTINUE records.
    EXPECT_GE(continues, 3);

    EXPECT_EQ(records.front().type, 0x0809);
    EXPECT_EQ(records.back().type, 0x000A);
    const auto boundSheet =
        std::find_if(records.begin(), records.end(), [](auto& r) { return r.type == 0x0085; });
    ASSERT_NE(boundSheet, records.end());
    // The first four bytes hold the sheet's position and the next two are skipped. Then come the
    // name's length 7, a zero byte and the name, nine bytes in all; the explicit 9 keeps the
    // literal from ending at the zero.
    EXPECT_EQ(boundSheet->data.substr(6), std::string("\x07\x00Results", 9));
    const std::uint32_t sheetAt = U32(boundSheet->data, 0);
    // Looks for a record starting exactly at the stored position, so an offset that points into
    // the middle of a record finds nothing.
    const auto sheetBof =
        std::find_if(records.begin(), records.end(), [&](auto& r) { return r.at == sheetAt; });
    ASSERT_NE(sheetBof, records.end());
    EXPECT_EQ(sheetBof->type, 0x0809);
    EXPECT_EQ(sheetBof->data.substr(0, 4), std::string("\x00\x06\x10\x00", 4));
    // The globals end right before it.
    EXPECT_EQ(std::prev(sheetBof)->type, 0x000A);
}

TEST(XlsWorkbook, RefusesTextLongerThanACellHolds) {
    XlsWorkbook book("Results", 2, 2);
    EXPECT_NO_THROW(book.SetText(1, 1, std::string(32767, 'a')));
    // Counted in UTF-16 units: a character outside the basic plane takes two.
    EXPECT_THROW(book.SetText(1, 1, std::string(32766, 'a') + "😀"), Error);
}

}  // namespace
}  // namespace korvane
