#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "results/LapTable.h"
#include "results/LiveLapTable.h"
#include "results/PassLogDriver.h"
#include "support/FormFixture.h"
#include "support/RideCells.h"

namespace korvane {
namespace {

using test::Table;

std::string K(int lap) {
    return "Круг " + std::to_string(lap);
}

// Refresh exactly as the rules read: each row counts the rows above it and searches the table for its
// competitor's row; the counts grow step by step.
template <class Log>
void ReferenceRefresh(const Log& log, LapTable& lap) {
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

// The live placement as the rules read, with the whole grids at hand: the count runs over the whole
// pass log, the search and the first free row over the whole lap table.
template <class Log>
void ReferenceLive(const Log& log, LapTable& lap, int passRow, LiveLapTable::Counts& live) {
    const std::string& n = log.Cell(0, passRow);
    const std::string& t = log.Cell(1, passRow);
    if (n.empty()) return;
    int c = 0;
    for (int r = 1; r < log.RowCount(); ++r) c += log.Cell(0, r) == n && !log.Cell(1, r).empty();
    auto addRow = [&](int col) {
        int row = 1;
        for (int q = lap.RowCount() - 1; q >= 1; --q) {
            if (!lap.RowEmpty(q)) {
                row = q + 1;
                break;
            }
        }
        lap.SetCell(0, row, n);
        lap.SetCell(col, row, t);
        lap.SetRowCount(std::max(lap.RowCount(), row + 1));
    };
    if (c == 1) {
        lap.SetColCount(std::max(lap.ColCount(), 2));
        ++live.riders;
        lap.SetCell(1, 0, K(1));
        addRow(1);
        live.widened = true;
    } else if (c >= 2) {
        if (lap.ColCount() < c + 1) lap.SetColCount(c + 1);
        int found = 0;
        for (int q = 1; q < lap.RowCount(); ++q)
            if (lap.Cell(0, q) == n) found = q;
        if (found != 0) live.row = found;
        lap.SetCell(c, 0, K(c));
        if (found != 0) {
            lap.SetCell(c, live.row, t);
        } else {
            ++live.riders;
            addRow(c);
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
        test::RideCells log{2, rows + 1};
        for (int r = 1; r <= rows + 3; ++r) {  // the last three lie beyond the count
            log.SetCell(0, r, rng.Chance(25) ? "" : rng.Number());
            log.SetCell(1, r, rng.Chance(25) ? "" : rng.Time());
        }

        LapTable stale{1, 1};
        for (int i = 0; i < 30; ++i)
            stale.SetCell(rng.Below(9), rng.Below(13), rng.Chance(50) ? "7" : "junk");
        stale.SetColCount(rng.Below(7));
        stale.SetRowCount(rng.Below(9));

        const int cols = rows + 12, height = rows + 16;
        LapTable fast{1, 1}, reference{1, 1};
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
        MainForm& f = *fx.form;
        test::PassLogDriver drive(f);
        const int passes = 1 + rng.Below(40);
        std::vector<std::string> numbers(passes + 1);
        for (int r = 1; r <= passes; ++r) numbers[r] = rng.Number();
        std::vector<bool> typed(passes + 5, false);
        for (int i = 0; i < passes; ++i) {
            const int next = f.CurrentRide().NextRow();
            for (int r = next; r <= std::min(next + 3, passes); ++r) {
                if (!typed[r] && (r == next || rng.Chance(50))) {
                    drive.Type(r, numbers[r]);
                    typed[r] = true;
                }
            }
            drive.Pass(rng.Time());
        }
        const int cols = passes + 4, height = passes + 4;
        const Table live = test::Stored(f.Laps(), cols, height);
        const int liveCols = f.Ui().lapTable.ColCount(), liveRows = f.Ui().lapTable.RowCount();
        drive.Refresh();
        ASSERT_EQ(test::Stored(f.Laps(), cols, height), live);
        ASSERT_EQ(f.Ui().lapTable.ColCount(), liveCols);
        ASSERT_EQ(f.Ui().lapTable.RowCount(), liveRows);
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
        MainForm& f = *fx.form;
        ui::StringGrid& lap = f.Ui().lapTable;
        test::PassLogDriver drive(f);
        // Wide enough for every cell a table built from the longest log so far can hold.
        int cols = 0, height = 0;
        auto widen = [&] {
            cols = std::max(cols, f.Ui().passLog.RowCount() + 3);
            height = cols;
        };

        bool recording = false;
        std::vector<std::pair<int, int>> writes;
        lap.CellChanged.Connect([&](int col, int row) {
            if (recording) writes.emplace_back(col, row);
        });

        auto refreshAndCompare = [&] {
            LapTable reference{1, 1};
            test::CopyCells(lap, reference, cols, height);
            ReferenceRefresh(f.Ui().passLog, reference);
            drive.Refresh();
            ASSERT_EQ(test::Stored(lap, cols, height), test::Stored(reference, cols, height));
            ASSERT_EQ(lap.ColCount(), reference.ColCount());
            ASSERT_EQ(lap.RowCount(), reference.RowCount());
        };

        for (int step = 0; step < 70; ++step) {
            widen();
            const int stamped = f.CurrentRide().NextRow() - 1;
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
                const std::string& n = f.Ui().passLog.Cell(0, row);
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
                drive.Type(f.CurrentRide().NextRow() + rng.Below(4), rng.Number());
            } else if (op < 80) {
                if (stamped >= 1) drive.Type(1 + rng.Below(stamped), rng.Number());
            } else if (op < 87) {
                if (stamped >= 1) drive.EraseTime(1 + rng.Below(stamped));
            } else if (op < 98) {
                refreshAndCompare();
            } else {
                f.Ui().resetButton.Click();
            }
        }
        widen();
        refreshAndCompare();
    }
}

// The live lap table keeps an index of both grids to place a pass without reading them whole. Whatever
// happens to the grids between passes (numbers typed before and after, times erased or typed by hand,
// the operator's edits of the lap table, also of cells beyond the counts, counts raised and lowered,
// Refreshes, resets), and whatever the grids held before the live lap table was made, each pass lands where
// the reading of the whole grids puts it.
TEST(LapTableLive, TheIndexPlacesAsTheWholeGridsDo) {
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        Rng rng(seed);
        test::RideCells log{2, 5};
        LapTable indexed{1, 2}, reference{1, 2};
        int cols = 12, height = 12;  // the window compared: every cell either table was written in
        const auto grow = [&](int col, int row) {
            cols = std::max(cols, col + 1);
            height = std::max(height, row + 1);
        };
        indexed.CellChanged.Connect(grow);
        reference.CellChanged.Connect(grow);
        auto bothLaps = [&](auto change) {
            change(indexed);
            change(reference);
        };
        auto editLap = [&](int col, int row, const std::string& text) {
            bothLaps([&](LapTable& g) { g.SetCell(col, row, text); });
        };
        auto anyText = [&] { return rng.Chance(40) ? rng.Number() : rng.Chance(50) ? rng.Time() : ""; };
        // What the grids hold before the live lap table follows them.
        for (int i = rng.Below(30); i > 0; --i) {
            log.SetCell(rng.Below(3), 1 + rng.Below(12), rng.Chance(50) ? rng.Number() : rng.Time());
            editLap(rng.Below(6), 1 + rng.Below(10), anyText());
        }
        log.SetRowCount(1 + rng.Below(12));
        const int lapRows = 1 + rng.Below(10), lapCols = 1 + rng.Below(6);
        bothLaps([&](LapTable& g) {
            g.SetRowCount(lapRows);
            g.SetColCount(lapCols);
        });

        LiveLapTable table(log, indexed);
        LiveLapTable::Counts referenceLive;
        int next = 1;  // the next row to stamp
        for (int step = 0; step < 150; ++step) {
            const int op = rng.Below(100);
            const int rows = log.RowCount();
            if (op < 35) {
                if (rng.Chance(70)) log.SetCell(0, next, rng.Number());
                log.SetRowCount(std::max(log.RowCount(), next + 1 + rng.Below(3)));
                log.SetCell(1, next, rng.Time());
                table.PlaceLive(next);
                ReferenceLive(log, reference, next, referenceLive);
                ++next;
            } else if (op < 50) {
                log.SetCell(0, 1 + rng.Below(rows + 3), rng.Number());
            } else if (op < 58) {
                log.SetCell(1, 1 + rng.Below(rows + 3), rng.Chance(60) ? "" : rng.Time());
            } else if (op < 63) {
                log.SetRowCount(1 + rng.Below(rows + 4));
            } else if (op < 80) {
                const bool beyond = rng.Chance(20);
                editLap(rng.Below(indexed.ColCount() + (beyond ? 3 : 0)),
                        1 + rng.Below(indexed.RowCount() + (beyond ? 3 : 0)), anyText());
            } else if (op < 86) {
                const int rowCount = 1 + rng.Below(indexed.RowCount() + 3);
                bothLaps([&](LapTable& g) { g.SetRowCount(rowCount); });
            } else if (op < 89) {
                const int row = 1 + rng.Below(indexed.RowCount() + 1);
                bothLaps([&](LapTable& g) { g.ClearRow(row); });
            } else if (op < 97) {
                table.Rebuild();
                ReferenceRefresh(log, reference);
            } else {
                log.Passes().Reset();
                bothLaps([](LapTable& g) { g.Clear(); });
                table.ResetCounts();
                referenceLive = {};
                next = 1;
            }
            SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
            ASSERT_EQ(test::Stored(indexed, cols, height), test::Stored(reference, cols, height));
            ASSERT_EQ(indexed.ColCount(), reference.ColCount());
            ASSERT_EQ(indexed.RowCount(), reference.RowCount());
            ASSERT_EQ(table.Live().riders, referenceLive.riders);
            ASSERT_EQ(table.Live().row, referenceLive.row);
            ASSERT_EQ(table.Live().widened, referenceLive.widened);
        }
    }
}

}  // namespace
}  // namespace korvane
