#include "net/QrCode.h"

#include <qrencode.h>

#include <string>

namespace korvane {

std::optional<QrCode> EncodeQr(std::string_view text) {
    const std::string copy(text);
    QRcode* code = ::QRcode_encodeString8bit(copy.c_str(), 0, QR_ECLEVEL_M);
    if (!code) return std::nullopt;
    QrCode out;
    out.size = code->width;
    out.dark.resize(static_cast<std::size_t>(code->width) * code->width);
    // Bit 0 of each byte is the module's colour; the other bits say how libqrencode placed it.
    for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) != 0;
    ::QRcode_free(code);
    return out;
}

}  // namespace korvane
