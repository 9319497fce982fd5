#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "results/LapTable.h"
#include "results/LiveLapTable.h"
#include "ride/Ride.h"
#include "support/RideCells.h"

namespace {

using korvane::LapTable;
using korvane::test::RideCells;

// A stamped pass log of the given length; every tenth row is left unnumbered. `riders` 0 gives every
// row a number of its own.
void FillPassLog(RideCells& log, int rows, int riders) {
    std::mt19937 rng(42);
    log.SetRowCount(rows + 5);
    char time[16];
    for (int r = 1; r <= rows; ++r) {
        std::string number;
        if (rng() % 10 != 0) number = std::to_string(riders == 0 ? r : 1 + static_cast<int>(rng() % riders));
        std::snprintf(time, sizeof time, "%02d:%02d:%02d:%02d", r / 36000 % 100, r / 600 % 60, r / 10 % 60,
                      r % 100);
        log.SetCell(0, r, number);
        log.SetCell(1, r, time);
    }
}

void Refresh(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int riders = static_cast<int>(state.range(1));
    RideCells log{2, 5};
    LapTable lap;
    FillPassLog(log, rows, riders);
    korvane::RebuildLapTable(log, lap);
    for (auto _ : state) {
        korvane::RebuildLapTable(log, lap);
        benchmark::DoNotOptimize(lap.Cell(1, 1));
    }
    state.counters["cols"] = lap.ColCount();
    state.counters["rows"] = lap.RowCount();
    state.SetItemsProcessed(state.iterations() * rows);
}

// One live placement at the end of a long pass log: the count of the competitor's passes and the
// search for its row come from the live lap table's index.
void LivePass(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int riders = static_cast<int>(state.range(1));
    RideCells log{2, 5};
    LapTable lap;
    FillPassLog(log, rows, riders);
    korvane::LiveLapTable table(log, lap);
    table.Rebuild();
    log.SetCell(0, rows, "1");
    for (auto _ : state) {
        table.PlaceLive(rows);
        benchmark::DoNotOptimize(table.Live().row);
    }
}

// The operator changes a number beside a pass of a long log: the lap table is rebuilt from the passes
// while the live lap table's index follows both grids, as in the window.
void EditedNumber(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int riders = static_cast<int>(state.range(1));
    RideCells log{2, 5};
    LapTable lap;
    FillPassLog(log, rows, riders);
    korvane::LiveLapTable table(log, lap);
    table.RebuildFromPasses();
    int k = 0;
    for (auto _ : state) {
        log.SetCell(0, rows / 2, std::to_string(k++ % 7 + 1));
        table.RebuildFromPasses();
        benchmark::DoNotOptimize(lap.Cell(1, 1));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int rows : {1000, 10000, 100000})
        for (int riders : {30, 0}) b->Args({rows, riders});
    b->ArgNames({"rows", "riders"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(Refresh)->Apply(Sizes);
BENCHMARK(LivePass)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditedNumber)->Apply(Sizes);
