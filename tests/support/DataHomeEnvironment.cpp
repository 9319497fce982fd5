#include <gtest/gtest.h>

#include <memory>

#include "support/TempDataHome.h"

namespace korvane::test {
namespace {

// Every test runs with a data folder of its own, so that no test reads or writes the rides of the
// user who runs them.
class DataHomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { home_ = std::make_unique<TempDataHome>(); }
    void TearDown() override { home_.reset(); }

  private:
    std::unique_ptr<TempDataHome> home_;
};

[[maybe_unused]] ::testing::Environment* const kDataHome =
    ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

}  // namespace
}  // namespace korvane::test
