/*
 * Writes a number with up to 15 significant digits (0.1 + 0.2 gives 0.3), then puts in the
 * separator.
 */
#include "ui/FloatText.h"

#include <cstdio>

namespace korvane {

std::string FormatFloat(double value, const std::string& decimalSeparator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    const auto dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, decimalSeparator);
    return text;
}

}  // namespace korvane
