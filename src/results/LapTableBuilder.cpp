#include "results/LapTableBuilder.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/TForm1.h"
#include "race/RaceState.h"
#include "ui/StringGrid.h"

namespace korvane {

namespace {

std::string LapHeader(int lap) {
    return "Круг " + std::to_string(lap);
}

// The row below the last data row that holds anything. New rows go there, so that no competitor's row,
// whoever built it, is ever overwritten or hidden.
int FirstFreeRow(const ui::StringGrid& lap) {
    for (int row = lap.RowCount() - 1; row >= 1; --row) {
        if (!lap.RowEmpty(row)) return row + 1;
    }
    return 1;
}

// Puts a competitor's number and one time into a fresh row and shows that row.
void AddCompetitorRow(ui::StringGrid& lap, const std::string& number, int col, const std::string& time) {
    const int row = FirstFreeRow(lap);
    lap.SetCell(0, row, number);
    lap.SetCell(col, row, time);
    lap.SetRowCount(std::max(lap.RowCount(), row + 1));
}

// A competitor's pass count so far in a rebuild, and its lap-table row.
struct Competitor {
    int passes = 0;
    int row = 0;
};

// Competitors of a rebuild by number, the numbers viewed in place in the pass log. Open addressing in
// one block, sized for every row being a competitor of its own, so it never fills up: a long log is
// counted without an allocation per competitor.
class CompetitorIndex {
  public:
    explicit CompetitorIndex(int rows) {
        std::size_t capacity = 16;
        while (capacity < 2 * static_cast<std::size_t>(std::max(rows, 0))) capacity *= 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
    }

    // The caller counts the pass at once: a count above 0 is what marks a slot as taken.
    Competitor& operator[](std::string_view number) {
        const std::size_t hash = std::hash<std::string_view>{}(number);
        std::size_t i = hash & mask_;
        while (slots_[i].competitor.passes != 0 && slots_[i].number != number) i = (i + 1) & mask_;
        slots_[i].number = number;
        return slots_[i].competitor;
    }

  private:
    struct Slot {
        std::string_view number;
        Competitor competitor;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

}  // namespace

void UpdateLapTableLive(const ui::StringGrid& log, ui::StringGrid& lap, RaceState& rs) {
    const std::string& number = log.Cell(0, rs.PassRow);
    const std::string& time = log.Cell(1, rs.PassRow);
    if (number.empty()) return;

    // Only stamped rows count, wherever they stand: a number typed ahead is not a pass yet.
    int count = 0;
    for (int r = 1; r < log.RowCount(); ++r) {
        if (log.Cell(0, r) == number && !log.Cell(1, r).empty()) ++count;
    }

    if (count == 1) {
        // Never narrower than two columns, and never narrower than a Refresh or a late lap made it.
        lap.SetColCount(std::max(lap.ColCount(), 2));
        ++rs.LiveRiders;
        lap.SetCell(1, 0, LapHeader(1));
        AddCompetitorRow(lap, number, 1, time);
        rs.LiveWidened = 1;
    } else if (count >= 2) {
        if (lap.ColCount() < count + 1) lap.SetColCount(count + 1);
        int found = 0;
        for (int row = 1; row < lap.RowCount(); ++row) {
            if (lap.Cell(0, row) == number) found = row;
        }
        if (found != 0) rs.LiveRow = found;
        lap.SetCell(count, 0, LapHeader(count));
        if (found != 0) {
            lap.SetCell(count, rs.LiveRow, time);
        } else {
            // The competitor's earlier passes were numbered after they were stamped, so it has no row
            // yet. It gets one of its own, so the time is seen now; Refresh fills the laps before it.
            ++rs.LiveRiders;
            AddCompetitorRow(lap, number, count, time);
        }
    }
}

void RebuildLapTable(const ui::StringGrid& log, ui::StringGrid& lap) {
    // The first row below the data rows is emptied too.
    for (int row = 1; row <= lap.RowCount(); ++row) lap.ClearRow(row);

    // Every competitor gets exactly one row in a rebuild, so the row it got is the last one holding its
    // number.
    CompetitorIndex competitors(log.RowCount());

    // The counts do not limit what is stored, so they are set once at the end, to what growing them
    // row by row would give.
    int colCount = 1;
    int rowCount = 2;
    int riders = 0;
    int lastHeader = 0;
    for (int r = 1; r < log.RowCount(); ++r) {
        const std::string& number = log.Cell(0, r);
        if (number.empty()) continue;
        Competitor& competitor = competitors[number];
        const int lapNo = ++competitor.passes;
        const std::string& time = log.Cell(1, r);
        if (lapNo == 1) {
            colCount = std::max(colCount, 2);
            competitor.row = ++riders;
            rowCount = std::max(rowCount, riders + 1);
            lap.SetCell(0, competitor.row, number);
        } else {
            colCount = std::max(colCount, lapNo + 1);
        }
        // Row 0 is written by nothing else here, so each lap header needs writing only once.
        if (lapNo > lastHeader) {
            lap.SetCell(lapNo, 0, LapHeader(lapNo));
            lastHeader = lapNo;
        }
        lap.SetCell(lapNo, competitor.row, time);
    }
    lap.SetColCount(colCount);
    lap.SetRowCount(rowCount);
}

void UpdateLapTableLive(TForm1& f) {
    UpdateLapTableLive(f.StringGrid1, f.StringGrid2, f.RS);
}

void RebuildLapTable(TForm1& f) {
    RebuildLapTable(f.StringGrid1, f.StringGrid2);
}

void TForm1::Button7Click() {
    RebuildLapTable(*this);
}

}  // namespace korvane
