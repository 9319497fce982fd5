#include "results/PassLog.h"

#include <utility>

#include "ui/StringGrid.h"

namespace korvane {

PassLog::PassLog(ui::StringGrid& grid, Outlets outlets) : grid_(grid), outlets_(std::move(outlets)) {}

void PassLog::Stamp(const std::string& time) {
    // One row more keeps four rows free below the next one for numbers typed ahead.
    grid_.SetRowCount(grid_.RowCount() + 1);
    if (outlets_.journal) outlets_.journal(nextRow_, time);
    grid_.SetCell(1, nextRow_, time);
    if (outlets_.placeLive) outlets_.placeLive(nextRow_);
    ++nextRow_;
}

}  // namespace korvane
