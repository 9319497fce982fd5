#pragma once

#include <cstdint>

namespace korvane {

class TForm1;

}  // namespace korvane
