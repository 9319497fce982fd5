#include "results/LiveLapTable.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "results/LapTable.h"
#include "ride/Ride.h"

namespace korvane {

namespace {

std::string LapHeader(int lap) {
    return "Круг " + std::to_string(lap);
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

// What a live placement asks of the two tables, kept up to date from their notifications. Only rows
// inside each table's row count are counted or searched, as the placement's rules read the grids; a row
// that comes into view is read when it does.
class LiveLapTable::Index {
  public:
    Index(const Ride& log, const LapTable& lap)
        : log_(log), lap_(lap), logRows_(log.RowCount()), lapRows_(lap.RowCount()) {
        for (int row = 1; row < logRows_; ++row) RecountLogRow(row);
        for (int row = 1; row < lapRows_; ++row) ReadLapRow(row);
    }

    // Pass-log rows whose number is `number` and whose time is not empty.
    int StampedPasses(const std::string& number) const {
        const auto it = numbers_.find(number);
        return it == numbers_.end() ? 0 : it->second.stamped;
    }

    // The last lap-table data row whose number is `number`, or 0.
    int LastRowOf(const std::string& number) {
        const auto it = numbers_.find(number);
        if (it == numbers_.end()) return 0;
        return LastRowWhere(it->second.lapRows, [&](int row) { return lap_.Cell(0, row) == number; });
    }

    // The row below the last data row of the lap table that holds anything, or 1.
    int FirstFreeRow() {
        return LastRowWhere(filledRows_, [&](int row) { return !lap_.RowEmpty(row); }) + 1;
    }

    void LogRowsChanged(const RideChange& change) {
        for (int row = change.firstRow; row <= change.lastRow; ++row) RecountLogRow(row);
    }
    void LogShapeChanged() {
        const int rows = log_.RowCount();
        for (int row = std::min(rows, logRows_); row < std::max(rows, logRows_); ++row) RecountLogRow(row);
        logRows_ = rows;
    }
    void LapCellChanged(int col, int row) {
        if (row >= 1 && row < lap_.RowCount() && !lap_.Cell(col, row).empty()) NoteLapCell(col, row);
    }
    void LapShapeChanged() {
        const int rows = lap_.RowCount();
        for (int row = std::max(lapRows_, 1); row < rows; ++row) ReadLapRow(row);
        lapRows_ = rows;
    }

  private:
    struct Number {
        int stamped = 0;
        // Every data row in view whose number this is, and possibly rows that held it once.
        std::set<int> lapRows;
    };

    Number& Of(const std::string& number) { return numbers_.try_emplace(number).first->second; }

    void RecountLogRow(int row) {
        const Pass& pass = log_.Row(row);
        const bool stamped =
            row >= 1 && row < log_.RowCount() && !pass.struck && !pass.number.empty() && pass.HasTime();
        Number* now = stamped ? &Of(pass.number) : nullptr;
        Number* was = static_cast<std::size_t>(row) < countedFor_.size() ? countedFor_[row] : nullptr;
        if (now == was) return;
        if (was) --was->stamped;
        if (now) ++now->stamped;
        if (static_cast<std::size_t>(row) >= countedFor_.size()) countedFor_.resize(row + 1, nullptr);
        countedFor_[row] = now;
    }

    void NoteLapCell(int col, int row) {
        filledRows_.insert(row);
        if (col == 0) Of(lap_.Cell(0, row)).lapRows.insert(row);
    }
    void ReadLapRow(int row) {
        if (lap_.RowEmpty(row)) return;
        filledRows_.insert(row);
        if (!lap_.Cell(0, row).empty()) Of(lap_.Cell(0, row)).lapRows.insert(row);
    }

    // The last row in view of `rows` that `holds`; rows that no longer do are dropped on the way.
    template <class Holds>
    int LastRowWhere(std::set<int>& rows, Holds holds) {
        auto it = rows.lower_bound(lap_.RowCount());
        while (it != rows.begin()) {
            --it;
            if (holds(*it)) return *it;
            it = rows.erase(it);
        }
        return 0;
    }

    const Ride& log_;
    const LapTable& lap_;
    std::unordered_map<std::string, Number> numbers_;
    // For each pass-log row, the number its stamped pass counts for (the map's entries stay in place).
    std::vector<Number*> countedFor_;
    int logRows_;
    int lapRows_;
    // Every lap-table data row in view that holds anything, and possibly rows that held something once.
    std::set<int> filledRows_;
};

void RebuildLapTable(const Ride& log, LapTable& lap, RebuiltRows rows) {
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
        const Pass& pass = log.Row(r);
        const std::string& number = pass.number;
        // A struck row counts nowhere.
        if (number.empty() || pass.struck || (rows == RebuiltRows::Passes && !pass.HasTime())) continue;
        const std::string time = pass.time.Text();
        Competitor& competitor = competitors[number];
        const int lapNo = ++competitor.passes;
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

LiveLapTable::LiveLapTable(Ride& ride, LapTable& lapTable)
    : log_(ride), lap_(lapTable), index_(std::make_shared<Index>(ride, lapTable)) {
    const std::weak_ptr<Index> index = index_;
    ride.Changed.Connect([index](const RideChange& change) {
        if (auto i = index.lock()) i->LogRowsChanged(change);
    });
    ride.ShapeChanged.Connect([index] {
        if (auto i = index.lock()) i->LogShapeChanged();
    });
    lapTable.CellChanged.Connect([index](int col, int row) {
        if (auto i = index.lock()) i->LapCellChanged(col, row);
    });
    lapTable.ShapeChanged.Connect([index] {
        if (auto i = index.lock()) i->LapShapeChanged();
    });
}

LiveLapTable::~LiveLapTable() = default;

void LiveLapTable::PlaceLive(int passRow) {
    const Pass& pass = log_.Row(passRow);
    const std::string& number = pass.number;
    const std::string time = pass.time.Text();
    if (number.empty() || pass.struck) return;

    // Only stamped rows count, wherever they stand: a number typed ahead is not a pass yet.
    const int count = index_->StampedPasses(number);
    if (count == 1) {
        // Never narrower than two columns, and never narrower than a Refresh or a late lap made it.
        lap_.SetColCount(std::max(lap_.ColCount(), 2));
        ++counts_.riders;
        lap_.SetCell(1, 0, LapHeader(1));
        AddCompetitorRow(number, 1, time);
        counts_.widened = true;
    } else if (count >= 2) {
        if (lap_.ColCount() < count + 1) lap_.SetColCount(count + 1);
        const int found = index_->LastRowOf(number);
        if (found != 0) counts_.row = found;
        lap_.SetCell(count, 0, LapHeader(count));
        if (found != 0) {
            lap_.SetCell(count, counts_.row, time);
        } else {
            // The competitor's earlier passes were numbered after they were stamped, so it has no row
            // yet. It gets one of its own, so the time is seen now; Refresh fills the laps before it.
            ++counts_.riders;
            AddCompetitorRow(number, count, time);
        }
    }
}

// New rows go below the last data row that holds anything, so that no competitor's row, whoever built
// it, is ever overwritten or hidden.
void LiveLapTable::AddCompetitorRow(const std::string& number, int col, const std::string& time) {
    const int row = index_->FirstFreeRow();
    lap_.SetCell(0, row, number);
    lap_.SetCell(col, row, time);
    lap_.SetRowCount(std::max(lap_.RowCount(), row + 1));
}

void LiveLapTable::Rebuild() {
    RebuildLapTable(log_, lap_);
}

void LiveLapTable::RebuildFromPasses() {
    RebuildLapTable(log_, lap_, RebuiltRows::Passes);
}

}  // namespace korvane
