/*
 * Builds a compound file around one stream of pseudo-random bytes and takes it apart again with an
 * independent reader. The steps depend on each other: the header leads to the DIFAT, that to the
 * FAT sectors, and only the joined FAT lets the directory and the stream's own chain be followed.
 * A stream below the cutoff is found through the mini FAT, a larger one directly through the FAT.
 * Each step adds its sectors to a common list, which at the end must cover the file without
 * overlap.
 */
#include "export/CompoundFile.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace korvane {
namespace {

using namespace cfb;

// A reader of our own for the container, written from the format's description: it follows the
// header, the DIFAT, the FAT, the directory and the chains, and insists that every sector of the
// file belongs to exactly one of them.
class Reader {
  public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Little-endian, built from the highest byte down: 01 02 00 00 gives 0x0201. The cast to
    // unsigned char keeps a byte of 0x80 or more from being sign-extended over the others, and
    // at() throws past the end, so a truncated file fails the test.
    std::uint32_t U32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file_.at(at + i));
        return v;
    }
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(file_.at(at)) |
                                          static_cast<unsigned char>(file_.at(at + 1)) << 8);
    }
    // Sector numbers start after the header, which takes up one sector's length: with 512-byte
    // sectors, sector 0 is at byte 512 and sector 3 at byte 2048.
    std::size_t SectorAt(std::uint32_t sector) const {
        return kSectorSize + std::size_t{sector} * kSectorSize;
    }
    // The header is not counted. A file shorter than one sector would wrap round to a huge number,
    // so the size is asserted before this is called.
    std::uint32_t Sectors() const { return static_cast<std::uint32_t>(file_.size() / kSectorSize - 1); }

    // The sectors of a chain; fails the test on a loop, a sector out of the file or a free entry.
    std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                     std::uint32_t limit) const {
        std::vector<std::uint32_t> chain;
        std::set<std::uint32_t> seen;
        // The expectations only record a failure, so the break below is what ends the walk: at
        // once for a number outside the limit, and after limit + 1 entries for a loop.
        for (std::uint32_t s = start; s != kEndOfChain; s = table.at(s)) {
            EXPECT_LT(s, limit);
            EXPECT_TRUE(seen.insert(s).second) << "loop at " << s;
            if (s >= limit || chain.size() > limit) break;
            chain.push_back(s);
        }
        return chain;
    }

    std::string Read(const std::vector<std::uint32_t>& chain, std::size_t size) const {
        std::string out;
        for (std::uint32_t s : chain) out += file_.substr(SectorAt(s), kSectorSize);
        // Checked before the resize, which would otherwise fill up a chain that is too short with
        // zeros and hide it.
        EXPECT_GE(out.size(), size);
        out.resize(size);
        return out;
    }

    const std::string& File() const { return file_; }

  private:
    std::string file_;
};

struct SizeCase {
    const char* name;
    std::size_t size;
    // Chooses where the test looks for the stream: in the mini stream, or in sectors of its own.
    bool mini;
    std::uint32_t difatSectors;
};

class Structure : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Structure, HoldsTheStreamInValidChains) {
    const SizeCase& c = GetParam();
    std::string stream(c.size, '\0');
    std::uint32_t x = 12345;
    // Pseudo-random bytes make sectors joined in the wrong order show up when the content is
    // compared. The shift skips the generator's low bits, which repeat after a short period.
    for (char& ch : stream) ch = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    const Reader r(BuildCompoundFile(u"Workbook", stream));
    const std::string& f = r.File();

    // Header.
    ASSERT_EQ(f.size() % kSectorSize, 0u);
    ASSERT_GE(f.size(), 2 * kSectorSize);
    EXPECT_EQ(f.substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    EXPECT_EQ(f.substr(8, 16), std::string(16, '\0'));
    EXPECT_EQ(r.U16(24), 0x003E);
    EXPECT_EQ(r.U16(26), 0x0003);
    EXPECT_EQ(r.U16(28), 0xFFFE);
    // Sizes are stored as powers of two: 2^9 is a sector of 512 bytes, 2^6 a mini sector of 64.
    EXPECT_EQ(r.U16(30), 9);
    EXPECT_EQ(r.U16(32), 6);
    EXPECT_EQ(r.U32(40), 0u);  // no directory sector count in version 3
    EXPECT_EQ(r.U32(56), kMiniStreamCutoff);
    EXPECT_EQ(r.U32(72), c.difatSectors);

    // FAT sectors: the header's 109 entries, then the DIFAT chain.
    const std::uint32_t sectors = r.Sectors();
    const std::uint32_t fatCount = r.U32(44);
    std::vector<std::uint32_t> fatSectors;
    // Runs over all the header's entries, not just the used ones, so that those past fatCount are
    // checked to be marked free.
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
        const std::uint32_t s = r.U32(76 + 4 * i);
        if (i < fatCount)
            fatSectors.push_back(s);
        else
            EXPECT_EQ(s, kFreeSector);
    }
    std::vector<std::uint32_t> difatSectors;
    // The bound on the count stops a chain that loops: one sector more than expected is collected,
    // and the comparison after the loop fails.
    for (std::uint32_t d = r.U32(68); d != kEndOfChain && difatSectors.size() <= c.difatSectors;) {
        ASSERT_LT(d, sectors);
        difatSectors.push_back(d);
        // A DIFAT sector holds 127 FAT sector numbers; its last four bytes link to the next DIFAT
        // sector.
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t s = r.U32(r.SectorAt(d) + 4 * i);
            if (fatSectors.size() < fatCount)
                fatSectors.push_back(s);
            else
                EXPECT_EQ(s, kFreeSector);
        }
        d = r.U32(r.SectorAt(d) + 4 * 127);
    }
    EXPECT_EQ(difatSectors.size(), c.difatSectors);
    ASSERT_EQ(fatSectors.size(), fatCount);

    std::vector<std::uint32_t> fat;
    // The order of the DIFAT matters here: the FAT sectors are joined in it, so that fat[s] is the
    // entry for sector s.
    for (std::uint32_t s : fatSectors) {
        ASSERT_LT(s, sectors);
        for (std::uint32_t i = 0; i < kSectorSize / 4; ++i) fat.push_back(r.U32(r.SectorAt(s) + 4 * i));
    }
    // Makes the lookups by sector number below stay in range, since those numbers were asserted to
    // be less than sectors.
    ASSERT_GE(fat.size(), sectors);
    for (std::uint32_t s : fatSectors) EXPECT_EQ(fat[s], kFatSector);
    for (std::uint32_t s : difatSectors) EXPECT_EQ(fat[s], kDifatSector);
    for (std::size_t s = sectors; s < fat.size(); ++s) EXPECT_EQ(fat[s], kFreeSector);

    // Directory: the root entry, the stream as its only child.
    const auto dirChain = r.Chain(fat, r.U32(48), sectors);
    const std::string dir = r.Read(dirChain, dirChain.size() * kSectorSize);
    // Wraps the directory's bytes alone, so offsets count from its start and entry n begins at 128
    // * n. Only U16 and U32 make sense on it, as it has no header.
    const Reader d(dir);
    // The length is given because the literal contains zeros. Names are UTF-16 with a terminator,
    // which the stored length includes: (10 + 1) * 2 = 22 here, (8 + 1) * 2 = 18 for the stream.
    EXPECT_EQ(dir.substr(0, 22), std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0\0\0", 22));
    EXPECT_EQ(d.U16(64), 22);
    EXPECT_EQ(dir[66], 5);
    EXPECT_EQ(d.U32(68), kNoStream);
    EXPECT_EQ(d.U32(72), kNoStream);
    const std::uint32_t child = d.U32(76);
    ASSERT_LT(child, dir.size() / 128);
    const std::size_t e = 128 * child;
    EXPECT_EQ(dir.substr(e, 18), std::string("W\0o\0r\0k\0b\0o\0o\0k\0\0\0", 18));
    EXPECT_EQ(d.U16(e + 64), 18);
    EXPECT_EQ(dir[e + 66], 2);
    EXPECT_EQ(dir[e + 67], 1);
    EXPECT_EQ(d.U32(e + 68), kNoStream);
    EXPECT_EQ(d.U32(e + 72), kNoStream);
    EXPECT_EQ(d.U32(e + 76), kNoStream);
    ASSERT_EQ(d.U32(e + 120), c.size);
    EXPECT_EQ(d.U32(e + 124), 0u);
    for (std::size_t other = 0; other < dir.size() / 128; ++other) {
        if (other == 0 || other == child) continue;
        EXPECT_EQ(dir[128 * other + 66], 0) << "entry " << other << " is free";
    }

    std::vector<std::uint32_t> used(fatSectors.begin(), fatSectors.end());
    used.insert(used.end(), difatSectors.begin(), difatSectors.end());
    used.insert(used.end(), dirChain.begin(), dirChain.end());
    std::string content;
    if (c.mini) {
        EXPECT_EQ(c.size < kMiniStreamCutoff, true);
        const auto miniFatChain = r.Chain(fat, r.U32(60), sectors);
        EXPECT_EQ(miniFatChain.size(), r.U32(64));
        std::vector<std::uint32_t> miniFat;
        for (std::uint32_t s : miniFatChain)
            for (std::uint32_t i = 0; i < kSectorSize / 4; ++i)
                miniFat.push_back(r.U32(r.SectorAt(s) + 4 * i));
        // The root entry's start and size describe the mini stream, which itself lies in ordinary
        // sectors.
        const auto miniStreamChain = r.Chain(fat, d.U32(116), sectors);
        const std::string miniStream = r.Read(miniStreamChain, d.U32(120));
        // These numbers count 64-byte pieces of the mini stream, not sectors of the file, hence
        // the different table and limit. An empty stream has no pieces, so its start field is not
        // followed; 4095 bytes take (4095 + 63) / 64 = 64.
        const auto chunks = r.Chain(miniFat, c.size ? d.U32(e + 116) : kEndOfChain,
                                    static_cast<std::uint32_t>(miniStream.size() / kMiniSectorSize));
        EXPECT_EQ(chunks.size(), (c.size + kMiniSectorSize - 1) / kMiniSectorSize);
        for (std::uint32_t m : chunks)
            content += miniStream.substr(std::size_t{m} * kMiniSectorSize, kMiniSectorSize);
        content.resize(c.size);
        used.insert(used.end(), miniFatChain.begin(), miniFatChain.end());
        used.insert(used.end(), miniStreamChain.begin(), miniStreamChain.end());
    } else {
        EXPECT_EQ(r.U32(60), kEndOfChain);
        EXPECT_EQ(r.U32(64), 0u);
        EXPECT_EQ(d.U32(116), kEndOfChain);
        const auto chain = r.Chain(fat, d.U32(e + 116), sectors);
        // Rounded up to whole sectors: 100001 bytes take 196.
        EXPECT_EQ(chain.size(), (c.size + kSectorSize - 1) / kSectorSize);
        content = r.Read(chain, c.size);
        used.insert(used.end(), chain.begin(), chain.end());
    }
    EXPECT_TRUE(content == stream);

    // Every sector of the file in exactly one place.
    std::sort(used.begin(), used.end());
    // No duplicates, together with a count equal to sectors and every number below it, means that
    // none is shared and none is left over.
    EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());
    EXPECT_EQ(used.size(), sectors);
}

// One byte more than fits gives 13843 data sectors; with the directory that needs a 110th FAT
// sector, which the header has no room for. 16 MiB is 32768 data sectors and needs 259 FAT
// sectors: 150 past the header's 109, more than the 127 one DIFAT sector holds.
INSTANTIATE_TEST_SUITE_P(
    CompoundFile, Structure,
    ::testing::Values(SizeCase{"EmptyStream", 0, true, 0}, SizeCase{"OneByte", 1, true, 0},
                      SizeCase{"OneMiniSector", 64, true, 0}, SizeCase{"JustBelowTheCutoff", 4095, true, 0},
                      SizeCase{"AtTheCutoff", 4096, false, 0}, SizeCase{"OddSize", 100001, false, 0},
                      // 109 FAT sectors cover 13952 sectors: themselves, the directory and 13842 of data.
                      SizeCase{"LargestWithoutDifat", 13842 * 512, false, 0},
                      SizeCase{"SmallestWithDifat", 13842 * 512 + 1, false, 1},
                      SizeCase{"TwoDifatSectors", 16 << 20, false, 2}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
