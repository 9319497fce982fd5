#include <benchmark/benchmark.h>

#include "results/LapTable.h"
#include "results/Standings.h"
#include "support/FormFixture.h"
#include "support/RideCells.h"

namespace korvane {
namespace {

// A lap table of the given number of competitors with three laps each.
void FillLapTable(LapTable& t, int riders) {
    t.SetColCount(4);
    for (int k = 1; k <= 3; ++k) t.SetCell(k, 0, "Круг " + std::to_string(k));
    for (int r = 1; r <= riders; ++r) {
        t.SetRowCount(r + 1);
        t.SetCell(0, r, std::to_string(r));
        for (int k = 1; k <= 3; ++k) t.SetCell(k, r, FormatPassTime(k * 6000 + (r * 37 + k * 11) % 900));
    }
}

void BM_ComputeStandings(benchmark::State& state) {
    LapTable table{1, 2};
    FillLapTable(table, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ComputeStandings(table));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeStandings)->Arg(30)->Arg(100000)->Unit(benchmark::kMillisecond);

// A Refresh-sized burst of cell writes inside one handler, then the one recompute it queues.
void BM_FormBurstAndRecompute(benchmark::State& state) {
    for (auto _ : state) {
        test::FormFixture fx;
        fx.loop.ProcessMessages();
        fx.loop.Post([&] { FillLapTable(fx.form->Laps(), static_cast<int>(state.range(0))); });
        fx.loop.ProcessMessages();
        benchmark::DoNotOptimize(fx.form->Ui().leaderLabel.Caption());
    }
}
BENCHMARK(BM_FormBurstAndRecompute)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same race with its pass log, each pass with its onset: the exact times on top of the ranking.
void BM_ComputeExactStandings(benchmark::State& state) {
    const int riders = static_cast<int>(state.range(0));
    LapTable table{1, 2};
    FillLapTable(table, riders);
    test::RideCells log{2, 1};
    int row = 1;
    for (int k = 1; k <= 3; ++k) {
        for (int r = 1; r <= riders; ++r, ++row) {
            log.SetCell(0, row, table.Cell(0, r));
            log.SetCell(1, row, table.Cell(k, r));
            log.SetRowValue(row, static_cast<std::int64_t>(row) * 441);
        }
    }
    log.SetRowCount(row);
    for (auto _ : state) benchmark::DoNotOptimize(ComputeStandings(table, log));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeExactStandings)->Arg(30)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
