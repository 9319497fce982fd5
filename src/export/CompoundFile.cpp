/*
 * Builds in memory a compound file holding one named stream under the root. All sector counts are
 * settled first, because the position of everything after the FAT depends on the FAT's own size;
 * then the tables are chained, and header, tables, directory and content are written into a
 * zero-filled buffer. A stream below kMiniStreamCutoff goes into small sectors inside the mini
 * stream, a larger one into ordinary sectors. Sectors of one kind are consecutive, so a chain just
 * counts upwards and the content is copied in one piece.
 */
#include "export/CompoundFile.h"

#include <stdexcept>
#include <vector>

namespace korvane {

using namespace cfb;

namespace {

constexpr std::uint32_t kEntriesPerSector = kSectorSize / 4;  // FAT, mini FAT and DIFAT entries
constexpr std::uint32_t kDirEntrySize = 128;

// Both Put functions store the low byte first whatever the host's byte order, and overwrite bytes
// that must already exist in `out`.
void Put16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rounds up, with 0 bytes needing 0 sectors. The sum is done in 64 bits so that adding sectorSize
// - 1 cannot wrap.
std::uint32_t SectorsFor(std::uint64_t bytes, std::uint32_t sectorSize) {
    return static_cast<std::uint32_t>((bytes + sectorSize - 1) / sectorSize);
}

// Links `count` consecutive sectors from `first` into one chain.
void Chain(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count) {
    // For first 3 and count 3 the entries become 4, 5 and end of chain; a count of 0 writes
    // nothing.
    for (std::uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

// Fills one 128-byte entry at `at`. Bytes it does not set, such as the rest of the name field,
// rely on `out` being zero there.
void PutDirEntry(std::string& out, std::size_t at, std::u16string_view name, std::uint8_t type,
                 std::uint32_t child, std::uint32_t start, std::uint64_t size) {
    for (std::size_t i = 0; i < name.size(); ++i) Put16(out, at + 2 * i, name[i]);
    Put16(out, at + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));  // with the terminating zero
    out[at + 66] = static_cast<char>(type);
    out[at + 67] = 1;  // black: a tree of one node is a valid red-black tree only when its root is black
    // Left and right sibling: none, since the stream is the root's only child.
    Put32(out, at + 68, kNoStream);
    Put32(out, at + 72, kNoStream);
    Put32(out, at + 76, child);
    Put32(out, at + 116, start);
    Put32(out, at + 120, static_cast<std::uint32_t>(size));
    Put32(out, at + 124, static_cast<std::uint32_t>(size >> 32));
}

// The type byte stays zero, which marks the entry unused; the links still have to say "none",
// because 0 would point at the root entry.
void PutFreeDirEntry(std::string& out, std::size_t at) {
    Put32(out, at + 68, kNoStream);
    Put32(out, at + 72, kNoStream);
    Put32(out, at + 76, kNoStream);
}

}  // namespace

std::string BuildCompoundFile(std::u16string_view name, std::string_view stream) {
    // The name field has 64 bytes: 31 UTF-16 units and the terminating zero fill it exactly.
    if (name.empty() || name.size() > 31) throw std::invalid_argument("compound file stream name length");
    // Sector numbers are 32-bit and a version-3 stream size must stay below 2^31.
    if (stream.size() >= 0x80000000ULL) throw std::length_error("stream too large for a compound file");

    const bool inMiniStream = stream.size() < kMiniStreamCutoff;
    const std::uint32_t miniSectors = inMiniStream ? SectorsFor(stream.size(), kMiniSectorSize) : 0;
    // The mini stream is itself kept in ordinary sectors. A stream of 100 bytes takes 2 mini
    // sectors, 128 bytes, and so 1 ordinary sector.
    const std::uint32_t miniStreamSectors =
        SectorsFor(std::uint64_t{miniSectors} * kMiniSectorSize, kSectorSize);
    const std::uint32_t miniFatSectors = SectorsFor(miniSectors, kEntriesPerSector);
    const std::uint32_t streamSectors = inMiniStream ? 0 : SectorsFor(stream.size(), kSectorSize);
    const std::uint32_t dirSectors = 1;  // four entries: the root, the stream and two free ones
    const std::uint32_t contentSectors = dirSectors + miniFatSectors + miniStreamSectors + streamSectors;

    // The FAT also has to cover its own sectors and the DIFAT sectors that list the FAT sectors
    // beyond the header's 109.
    std::uint32_t fatSectors = SectorsFor(contentSectors, kEntriesPerSector);
    std::uint32_t difatSectors = 0;
    // Each added FAT sector brings 128 entries and uses up at most two, itself and perhaps one
    // DIFAT sector, so the loop ends. With 128 content sectors one FAT sector falls short (129 to
    // cover), and two suffice (130 of 256).
    for (;;) {
        difatSectors = fatSectors > kHeaderDifatEntries
                           ? SectorsFor(fatSectors - kHeaderDifatEntries, kEntriesPerSector - 1)
                           : 0;
        if (std::uint64_t{fatSectors} * kEntriesPerSector >=
            std::uint64_t{contentSectors} + fatSectors + difatSectors)
            break;
        ++fatSectors;
    }

    // Sector order: FAT, DIFAT, directory, mini FAT, mini stream, the stream.
    const std::uint32_t firstDifat = fatSectors;
    // For the 100-byte stream: FAT in sector 0, directory in 1, mini FAT in 2, mini stream in 3, 4
    // sectors in all.
    const std::uint32_t firstDir = firstDifat + difatSectors;
    const std::uint32_t firstMiniFat = firstDir + dirSectors;
    const std::uint32_t firstMiniStream = firstMiniFat + miniFatSectors;
    const std::uint32_t firstStream = firstMiniStream + miniStreamSectors;
    const std::uint32_t totalSectors = firstStream + streamSectors;

    // Entries past the last sector in use keep the free mark.
    std::vector<std::uint32_t> fat(std::size_t{fatSectors} * kEntriesPerSector, kFreeSector);
    // FAT and DIFAT sectors carry their own marks instead of chains; readers find them through the
    // header and the DIFAT.
    for (std::uint32_t s = 0; s < fatSectors; ++s) fat[s] = kFatSector;
    for (std::uint32_t s = firstDifat; s < firstDir; ++s) fat[s] = kDifatSector;
    Chain(fat, firstDir, dirSectors);
    Chain(fat, firstMiniFat, miniFatSectors);
    Chain(fat, firstMiniStream, miniStreamSectors);
    Chain(fat, firstStream, streamSectors);

    std::vector<std::uint32_t> miniFat(std::size_t{miniFatSectors} * kEntriesPerSector, kFreeSector);
    Chain(miniFat, 0, miniSectors);

    // The header takes the space of one sector ahead of sector 0, hence the extra kSectorSize here
    // and in sectorAt. The zeros also pad the last sector of the content.
    std::string out(kSectorSize + std::size_t{totalSectors} * kSectorSize, '\0');
    auto sectorAt = [](std::uint32_t sector) { return kSectorSize + std::size_t{sector} * kSectorSize; };

    // Header.
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(kSignature[i]);
    Put16(out, 24, 0x003E);  // minor version
    Put16(out, 26, 0x0003);  // major version 3: 512-byte sectors
    Put16(out, 28, 0xFFFE);  // little-endian
    Put16(out, 30, 9);       // sector size 2^9
    Put16(out, 32, 6);       // mini sector size 2^6
    Put32(out, 44, fatSectors);
    Put32(out, 48, firstDir);
    Put32(out, 56, kMiniStreamCutoff);
    // A table that is absent has end of chain as its start, since 0 would name a real sector.
    Put32(out, 60, miniFatSectors ? firstMiniFat : kEndOfChain);
    Put32(out, 64, miniFatSectors);
    Put32(out, 68, difatSectors ? firstDifat : kEndOfChain);
    Put32(out, 72, difatSectors);
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        Put32(out, 76 + 4 * i, i < fatSectors ? i : kFreeSector);

    // DIFAT sectors: 127 FAT sector numbers each, then the number of the next DIFAT sector.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        const std::size_t at = sectorAt(firstDifat + d);
        for (std::uint32_t i = 0; i < kEntriesPerSector - 1; ++i) {
            // The first DIFAT sector continues where the header stops, at FAT sector 109, and the
            // second at 236. As the FAT starts at sector 0, an index into it is also its sector
            // number.
            const std::uint64_t fatIndex =
                kHeaderDifatEntries + std::uint64_t{d} * (kEntriesPerSector - 1) + i;
            Put32(out, at + 4 * i,
                  fatIndex < fatSectors ? static_cast<std::uint32_t>(fatIndex) : kFreeSector);
        }
        Put32(out, at + 4 * (kEntriesPerSector - 1), d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }

    for (std::size_t i = 0; i < fat.size(); ++i) Put32(out, sectorAt(0) + 4 * i, fat[i]);
    for (std::size_t i = 0; i < miniFat.size(); ++i) Put32(out, sectorAt(firstMiniFat) + 4 * i, miniFat[i]);

    // Directory.
    const std::size_t dir = sectorAt(firstDir);
    const std::uint64_t miniStreamSize = std::uint64_t{miniSectors} * kMiniSectorSize;
    // The root entry's start and size describe the mini stream, and its child is directory entry
    // 1, the stream. The size counts whole mini sectors, 128 for a stream of 100 bytes.
    PutDirEntry(out, dir, u"Root Entry", 5, 1, miniSectors ? firstMiniStream : kEndOfChain, miniStreamSize);
    std::uint32_t streamStart = kEndOfChain;
    // Counted in mini sectors from the start of the mini stream, not in file sectors. An empty
    // stream has no sector and keeps end of chain.
    if (inMiniStream && miniSectors) streamStart = 0;
    if (!inMiniStream) streamStart = firstStream;
    // The exact byte count goes here, so a reader can tell content from padding.
    PutDirEntry(out, dir + kDirEntrySize, name, 2, kNoStream, streamStart, stream.size());
    PutFreeDirEntry(out, dir + 2 * kDirEntrySize);
    PutFreeDirEntry(out, dir + 3 * kDirEntrySize);

    const std::size_t data = sectorAt(inMiniStream ? firstMiniStream : firstStream);
    // Replaces as many bytes as it inserts, so the length of `out` and all offsets stay as
    // computed.
    out.replace(data, stream.size(), stream);
    return out;
}

}  // namespace korvane
