#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// An error a handler raises; the loop shows its message in the error box and the program goes on.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace korvane
