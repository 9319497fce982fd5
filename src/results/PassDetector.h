#pragma once

namespace korvane {

class MainForm;

}  // namespace korvane
