#include "audio/LevelMeter.h"

#include "app/TForm1.h"

namespace korvane {

void TForm1::WaveInData(std::span<std::int16_t> /*buffer*/) {}

}  // namespace korvane
