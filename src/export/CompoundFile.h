#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// The container of Office 97-2003 files (OLE2 "compound file", version 3 with 512-byte sectors):
// a root storage holding one stream. Streams shorter than 4096 bytes live in the mini stream of
// 64-byte sectors, as the format requires; longer ones in ordinary sectors. Tables of more than
// 109 FAT sectors are listed in DIFAT sectors, so any stream up to the 2 GiB of the version fits.
namespace cfb {

inline constexpr std::uint32_t kSectorSize = 512;
inline constexpr std::uint32_t kMiniSectorSize = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::uint32_t kHeaderDifatEntries = 109;

inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

}  // namespace cfb

// The bytes of a compound file whose root storage holds the one stream `name` (at most 31 UTF-16
// units) with the given content. Throws std::length_error for a stream beyond the format's size.
std::string BuildCompoundFile(std::u16string_view name, std::string_view stream);

}  // namespace korvane
