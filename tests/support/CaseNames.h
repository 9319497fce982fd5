#pragma once

#include <ostream>

namespace korvane {
// In the file's own unnamed namespace, where its tables of cases live, so that the printer finds it.
namespace {

// Rows of a table of cases print as their names, in the test's output and in failure messages.
template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace
}  // namespace korvane
