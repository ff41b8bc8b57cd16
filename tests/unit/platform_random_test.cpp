// The engine's own random generator: the 64-bit draw behind the keys and the
// book's choice.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(PlatformRandomTest, Rand64TakesFiveDrawsInOrder) {
    platform_srand(4242);
    uint64_t r[6];
    for (uint64_t &draw : r) draw = uint64_t(platform_rand());
    platform_srand(4242);
    EXPECT_EQ(platform_rand64(), (r[0] << 60) ^ (r[1] << 45) ^ (r[2] << 30) ^ (r[3] << 15) ^ r[4]);
    EXPECT_EQ(uint64_t(platform_rand()), r[5]);
}

}  // namespace
