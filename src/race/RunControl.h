#pragma once

namespace korvane {

class TForm1;

}  // namespace korvane
