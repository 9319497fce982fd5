#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "results/LapTableBuilder.h"
#include "results/PassLogDriver.h"
#include "support/FormFixture.h"

namespace korvane {
namespace {

using test::Table;

std::string K(int lap) {
    return "Круг " + std::to_string(lap);
}

// Refresh exactly as the rules read: each row counts the rows above it and searches the table for its
// competitor's row; the counts grow step by step.
void ReferenceRefresh(const ui::StringGrid& log, ui::StringGrid& lap) {
    for (int row = 1; row <= lap.RowCount(); ++row) lap.ClearRow(row);
    lap.SetColCount(1);
    lap.SetRowCount(2);
    int riders = 0;
    bool widened = false;
    for (int r = 1; r < log.RowCount(); ++r) {
        const std::string& n = log.Cell(0, r);
        if (n.empty()) continue;
        int c = 0;
        for (int j = 1; j <= r; ++j) c += log.Cell(0, j) == n;
        const std::string& t = log.Cell(1, r);
        if (c == 1) {
            if (!widened) lap.SetColCount(2);
            ++riders;
            lap.SetRowCount(riders + 1);
            lap.SetCell(1, 0, K(1));
            lap.SetCell(0, riders, n);
            lap.SetCell(1, riders, t);
            widened = true;
        } else {
            if (lap.ColCount() < c + 1) lap.SetColCount(c + 1);
            int row = 0;
            for (int q = 1; q < lap.RowCount(); ++q)
                if (lap.Cell(0, q) == n) row = q;
            lap.SetCell(c, 0, K(c));
            lap.SetCell(c, row, t);
        }
    }
}

class Rng {
  public:
    explicit Rng(unsigned seed) : gen_(seed) {}
    int Below(int n) { return static_cast<int>(gen_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    std::string Number() {
        static const char* const pool[] = {"", "1", "2", "3", "7", "7 ", "07"};
        return pool[Below(7)];
    }
    std::string Time() {
        char buf[16];
        std::snprintf(buf, sizeof buf, "00:%02d:%02d:%02d", Below(60), Below(60), Below(100));
        return buf;
    }

  private:
    std::mt19937 gen_;
};

constexpr int kSeeds = 200;

// Refresh and the rules' own reading agree on every stored cell, whatever the tables held before:
// duplicate and empty numbers, empty times, rows and stale cells beyond the counts of either table.
TEST(LapTableRefresh, MatchesTheRowByRowReading) {
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        const int rows = rng.Below(80);
        ui::StringGrid log("log", 2, rows + 1);
        for (int r = 1; r <= rows + 3; ++r) {  // the last three lie beyond the count
            log.SetCell(0, r, rng.Chance(25) ? "" : rng.Number());
            log.SetCell(1, r, rng.Chance(25) ? "" : rng.Time());
        }

        ui::StringGrid stale("stale", 1, 1);
        for (int i = 0; i < 30; ++i)
            stale.SetCell(rng.Below(9), rng.Below(13), rng.Chance(50) ? "7" : "junk");
        stale.SetColCount(rng.Below(7));
        stale.SetRowCount(rng.Below(9));

        const int cols = rows + 12, height = rows + 16;
        ui::StringGrid fast("fast", 1, 1), reference("reference", 1, 1);
        test::CopyCells(stale, fast, cols, height);
        test::CopyCells(stale, reference, cols, height);
        RebuildLapTable(log, fast);
        ReferenceRefresh(log, reference);
        ASSERT_EQ(test::Stored(fast, cols, height), test::Stored(reference, cols, height));
        ASSERT_EQ(fast.ColCount(), reference.ColCount());
        ASSERT_EQ(fast.RowCount(), reference.RowCount());
    }
}

// With every number typed ahead of its pass, the live table is the table Refresh builds.
TEST(LapTableLive, NumbersTypedAheadGiveTheRefreshTable) {
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        test::FormFixture fx;
        TForm1& f = *fx.form;
        test::PassLogDriver drive(f);
        const int passes = 1 + rng.Below(40);
        std::vector<std::string> numbers(passes + 1);
        for (int r = 1; r <= passes; ++r) numbers[r] = rng.Number();
        std::vector<bool> typed(passes + 5, false);
        for (int i = 0; i < passes; ++i) {
            const int next = f.RS.PassRow;
            for (int r = next; r <= std::min(next + 3, passes); ++r) {
                if (!typed[r] && (r == next || rng.Chance(50))) {
                    drive.Type(r, numbers[r]);
                    typed[r] = true;
                }
            }
            drive.Pass(rng.Time());
        }
        const int cols = passes + 4, height = passes + 4;
        const Table live = test::Stored(f.StringGrid2, cols, height);
        const int liveCols = f.StringGrid2.ColCount(), liveRows = f.StringGrid2.RowCount();
        drive.Refresh();
        ASSERT_EQ(test::Stored(f.StringGrid2, cols, height), live);
        ASSERT_EQ(f.StringGrid2.ColCount(), liveCols);
        ASSERT_EQ(f.StringGrid2.RowCount(), liveRows);
    }
}

// Numbers typed before and after their passes, erased times and numbers, Refreshes and resets in any
// order: a live placement writes only into its own competitor's row or a fresh one and under the lap
// header of its column, never lowers a count, and Refresh still builds the table of the rules.
TEST(LapTableLive, NeverOverwritesAnotherCompetitor) {
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        test::FormFixture fx;
        TForm1& f = *fx.form;
        ui::StringGrid& lap = f.StringGrid2;
        test::PassLogDriver drive(f);
        // Wide enough for every cell a table built from the longest log so far can hold.
        int cols = 0, height = 0;
        auto widen = [&] {
            cols = std::max(cols, f.StringGrid1.RowCount() + 3);
            height = cols;
        };

        bool recording = false;
        std::vector<std::pair<int, int>> writes;
        lap.CellChanged.Connect([&](int col, int row) {
            if (recording) writes.emplace_back(col, row);
        });

        auto refreshAndCompare = [&] {
            ui::StringGrid reference("reference", 1, 1);
            test::CopyCells(lap, reference, cols, height);
            ReferenceRefresh(f.StringGrid1, reference);
            drive.Refresh();
            ASSERT_EQ(test::Stored(lap, cols, height), test::Stored(reference, cols, height));
            ASSERT_EQ(lap.ColCount(), reference.ColCount());
            ASSERT_EQ(lap.RowCount(), reference.RowCount());
        };

        for (int step = 0; step < 70; ++step) {
            widen();
            const int stamped = f.RS.PassRow - 1;
            const int op = rng.Below(100);
            if (op < 40) {
                // Each row's number and whether it held anything at all.
                std::vector<std::pair<std::string, bool>> before;
                for (int r = 0; r < height; ++r) before.emplace_back(lap.Cell(0, r), lap.RowEmpty(r));
                const int beforeCols = lap.ColCount(), beforeRows = lap.RowCount();
                writes.clear();
                recording = true;
                const int row = drive.Pass(rng.Time());
                recording = false;
                const std::string& n = f.StringGrid1.Cell(0, row);
                if (n.empty()) {
                    EXPECT_TRUE(writes.empty());
                }
                EXPECT_GE(lap.ColCount(), beforeCols);
                EXPECT_GE(lap.RowCount(), beforeRows);
                for (auto [c, r] : writes) {
                    SCOPED_TRACE(testing::Message() << "step " << step << " cell " << c << "," << r);
                    EXPECT_LT(c, lap.ColCount());
                    EXPECT_LT(r, lap.RowCount());
                    if (r == 0) {
                        EXPECT_GE(c, 1);
                        EXPECT_EQ(lap.Cell(c, 0), K(c));
                        continue;
                    }
                    EXPECT_EQ(lap.Cell(0, r), n);
                    ASSERT_LT(r, height);
                    const auto& [oldNumber, wasFree] = before[r];
                    EXPECT_TRUE(oldNumber == n || wasFree) << "row of \"" << oldNumber << "\"";
                }
            } else if (op < 60) {
                drive.Type(f.RS.PassRow + rng.Below(4), rng.Number());
            } else if (op < 80) {
                if (stamped >= 1) drive.Type(1 + rng.Below(stamped), rng.Number());
            } else if (op < 87) {
                if (stamped >= 1) drive.EraseTime(1 + rng.Below(stamped));
            } else if (op < 98) {
                refreshAndCompare();
            } else {
                f.Button3.Click();
            }
        }
        widen();
        refreshAndCompare();
    }
}

}  // namespace
}  // namespace korvane
