#include "app/PassLogView.h"

#include "ride/Ride.h"
#include "ui/StringGrid.h"

namespace korvane {

PassLogView::PassLogView(Ride& ride, ui::StringGrid& grid) : ride_(ride), grid_(grid) {
    grid_.SetCell(Ride::kNumberColumn, 0, "Участник №");
    grid_.SetCell(Ride::kTimeColumn, 0, "Время");
    grid_.SetRowCount(ride.RowCount());
    ShowRows(1, ride.StoredRows() - 1);
    ride.ShapeChanged.Connect([this] { grid_.SetRowCount(ride_.RowCount()); });
    ride.Changed.Connect([this](const RideChange& change) { ShowRows(change.firstRow, change.lastRow); });
}

void PassLogView::ShowRows(int firstRow, int lastRow) {
    for (int row = firstRow; row <= lastRow; ++row) {
        const Pass& pass = ride_.Row(row);
        // The look goes on before the time, so a row never shows as a pass of the detector that is not.
        grid_.SetRowStruck(row, pass.struck);
        grid_.SetRowNote(row, pass.note);
        grid_.SetCell(Ride::kNumberColumn, row, pass.number);
        grid_.SetCell(Ride::kTimeColumn, row, pass.time.Text());
    }
}

}  // namespace korvane
