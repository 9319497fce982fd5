/*
 * Checks a grid whose stored cells are independent of its column and row counts. Cells are
 * addressed column first, and the counts limit ClearCol but not storage, ClearRow or RowEmpty.
 */
#include "ui/StringGrid.h"

#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

TEST(StringGrid, CellsBeyondTheCountsAreStoredAndShowAgain) {
    StringGrid g("g", 2, 2);
    g.SetCell(4, 6, "far");
    EXPECT_EQ(g.Cell(4, 6), "far");
    g.SetCell(1, 1, "x");
    g.SetColCount(1);
    g.SetRowCount(1);
    EXPECT_EQ(g.Cell(1, 1), "x");
    g.SetColCount(2);
    g.SetRowCount(2);
    EXPECT_EQ(g.Cell(1, 1), "x");
    EXPECT_EQ(g.Cell(9, 99), "");
    EXPECT_EQ(g.Cell(-1, 0), "");
}

TEST(StringGrid, EmptyingAColumnTouchesOnlyRowsWithinTheCount) {
    StringGrid g("g", 2, 3);
    // Fills rows 0 to 4 while the count is 3, so ClearCol empties rows 0 to 2 and leaves v3 and
    // v4.
    for (int r = 0; r < 5; ++r) g.SetCell(1, r, "v" + std::to_string(r));
    g.ClearCol(1);
    EXPECT_EQ(g.Cell(1, 0), "");
    EXPECT_EQ(g.Cell(1, 2), "");
    EXPECT_EQ(g.Cell(1, 3), "v3");
    EXPECT_EQ(g.Cell(1, 4), "v4");
}

TEST(StringGrid, EmptyingARowTouchesEveryStoredCellOfIt) {
    StringGrid g("g", 2, 3);
    g.SetCell(0, 1, "a");
    g.SetCell(7, 1, "beyond");
    g.SetCell(0, 2, "kept");
    // Column 7 lies beyond the count of 2 and is emptied all the same, unlike the rows beyond the
    // count in ClearCol.
    g.ClearRow(1);
    EXPECT_EQ(g.Cell(0, 1), "");
    EXPECT_EQ(g.Cell(7, 1), "");
    EXPECT_EQ(g.Cell(0, 2), "kept");

    // Rows never stored, below and beyond the table: nothing changes and nothing is announced.
    int announced = 0;
    g.CellChanged.Connect([&](int, int) { ++announced; });
    g.ShapeChanged.Connect([&] { ++announced; });
    g.ClearRow(50);
    g.ClearRow(3);
    g.ClearRow(-1);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(g.Cell(0, 2), "kept");
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_TRUE(g.RowEmpty(50));
}

TEST(StringGrid, ARowIsEmptyOnlyWhenEveryStoredCellOfItIs) {
    StringGrid g("g", 1, 3);
    EXPECT_TRUE(g.RowEmpty(1));
    g.SetCell(5, 1, "beyond the columns");
    EXPECT_FALSE(g.RowEmpty(1));
    // An empty string counts as no content, so a cell written and then emptied leaves the row
    // empty again.
    g.SetCell(5, 1, "");
    EXPECT_TRUE(g.RowEmpty(1));
    EXPECT_TRUE(g.RowEmpty(40));
}

TEST(StringGrid, RaisesNotificationsOnlyForRealChanges) {
    StringGrid g("g", 2, 3);
    int cells = 0, shapes = 0;
    g.CellChanged.Connect([&](int, int) { ++cells; });
    g.ShapeChanged.Connect([&] { ++shapes; });
    g.SetCell(0, 0, "a");
    g.SetCell(0, 0, "a");
    // Three rows are already there, so nothing is announced; the step to 4 is the one shape
    // change.
    g.SetRowCount(3);
    g.SetRowCount(4);
    EXPECT_EQ(cells, 1);
    EXPECT_EQ(shapes, 1);
}

}  // namespace
}  // namespace korvane::ui
