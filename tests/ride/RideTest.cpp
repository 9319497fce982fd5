#include "ride/Ride.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Ride, Placeholder) {
    Ride ride;
    EXPECT_EQ(ride.NextRow(), 1);
}

}  // namespace
}  // namespace korvane
