#include <gtest/gtest.h>

#include <memory>

#include "support/TempDataHome.h"

namespace korvane::test {
namespace {

// Every test runs with a data folder of its own, so that no test reads or writes the rides of the
// user who runs them, nor finds a ride that an earlier test left unfinished.
class DataHomePerTest : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override { home_ = std::make_unique<TempDataHome>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { home_.reset(); }

  private:
    std::unique_ptr<TempDataHome> home_;
};

[[maybe_unused]] const bool kDataHome = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DataHomePerTest);
    return true;
}();

}  // namespace
}  // namespace korvane::test
