#include "export/CellName.h"

#include <algorithm>

namespace korvane {

std::string CellName(int row, int col) {
    // Bijective base 26: there is no zero digit, so Z is followed by AA.
    std::string letters;
    for (int n = col; n > 0; n = (n - 1) / 26) letters += static_cast<char>('A' + (n - 1) % 26);
    std::reverse(letters.begin(), letters.end());
    return letters + std::to_string(row);
}

}  // namespace korvane
