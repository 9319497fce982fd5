#include "results/LapTableBuilder.h"

#include "app/TForm1.h"

namespace korvane {

void UpdateLapTableLive(TForm1& /*form*/) {}

void RebuildLapTable(TForm1& /*form*/) {}

void TForm1::Button7Click() { RebuildLapTable(*this); }

}  // namespace korvane
