#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvane {

// A QR code's modules: `size` × `size`, row by row, true for dark.
struct QrCode {
    int size = 0;
    std::vector<bool> dark;

    bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// The QR code of a short text (an address), at medium error correction; nothing when it cannot be
// made.
std::optional<QrCode> EncodeQr(std::string_view text);

}  // namespace korvane
