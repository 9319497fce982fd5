/*
 * Checks that CellName turns a row and a column, both counted from 1, into a spreadsheet cell name
 * such as D3.
 */
#include "export/CellName.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct CellNameCase {
    const char* name;
    int row;
    int col;
    const char* expected;
};

class CellNames : public ::testing::TestWithParam<CellNameCase> {};

TEST_P(CellNames, SpellTheColumnInLetters) {
    EXPECT_EQ(CellName(GetParam().row, GetParam().col), GetParam().expected);
}

// The letters have no zero digit: 52 is 1*26 + 26, so AZ; 53 is 2*26 + 1, so BA; 702 is 26*26 +
// 26, the last name of two letters.
INSTANTIATE_TEST_SUITE_P(
    CellName, CellNames,
    ::testing::Values(CellNameCase{"First", 1, 1, "A1"}, CellNameCase{"D3", 3, 4, "D3"},
                      CellNameCase{"Z", 2, 26, "Z2"}, CellNameCase{"AfterZ", 2, 27, "AA2"},
                      CellNameCase{"AZ", 10, 52, "AZ10"}, CellNameCase{"BA", 10, 53, "BA10"},
                      CellNameCase{"LastOfASheet", 65536, 256, "IV65536"}, CellNameCase{"ZZ", 1, 702, "ZZ1"},
                      CellNameCase{"AAA", 1, 703, "AAA1"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
