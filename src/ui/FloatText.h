#pragma once

#include <string>

namespace korvane {

// A number as the toolkit's general float format writes it, with the given decimal separator.
std::string FormatFloat(double value, const std::string& decimalSeparator);

}  // namespace korvane
