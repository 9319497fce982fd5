#pragma once

namespace korvane {

class TForm1;

void UpdateLapTableLive(TForm1& form);
void RebuildLapTable(TForm1& form);

}  // namespace korvane
