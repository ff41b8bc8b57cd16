// The clock commands: the tokens of "st" and "time" read as numbers into the
// game clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "xboard/xboard.h"
#include "search/search_internal.h"

namespace {

// Checks how the text after "st" and "time" becomes clock settings and, through clock_bounds, a
// time budget. The budget also depends on the global game, so the fixture sets a fixed ply and
// side before each test and puts the old values back afterwards. The clock is new for each test
// but shared by the cases of a loop.
class ClockCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ply = game.game_ply;
        saved_side = game.side;
        game.game_ply = 0;
        game.side = WHITE;
    }
    void TearDown() override {
        game.game_ply = saved_ply;
        game.side = saved_side;
    }
    // The budget the stop rules aim at (undoubled).
    int64_t budget() const { return clock_bounds(clock, game).stable_budget; }
    int saved_ply = 0, saved_side = 0;
    GameClock clock;
};

// One sign at most is read, then digits up to the first other character. Leading blanks are not
// skipped, so " 5" gives 0, and values beyond 32 bits stop at the nearer limit.
TEST(ParseNumber, SignLeadingDigitsAndSaturation) {
    struct Case {
        const char *token;
        int64_t value;
    } cases[] = {
        {"12", 12},         {"-7", -7},        {"+3", 3},
        {"12ab", 12},       {"ab", 0},         {"", 0},
        {"-", 0},           {"--5", 0},        {" 5", 0},
        {"2147483647", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
    };
    for (const Case &c : cases) EXPECT_EQ(parse_number(c.token), c.value) << '"' << c.token << '"';
}

// "time" gives the clock without saying which control is played.
TEST_F(ClockCommandsTest, TimeTokenBecomesTheClockReading) {
    struct Case {
        const char *token;
        int64_t clock, budget;
    } cases[] = {
        {"30000", 30000, 750},
        {"0", 0, 250},
        {"-0", 0, 250},
        {"abc", 0, 250},                      // counts as 0
        {"30000xyz", 30000, 750},
        {"99999999999999", INT32_MAX, 4000},
    };
    for (const Case &c : cases) {
        // The value decides, not the sign: "-0" reads as 0 and is accepted, while "-1" is refused.
        ASSERT_TRUE(clock_command_time(clock, c.token)) << c.token;
        EXPECT_EQ(clock.time_left, c.clock) << c.token;
        EXPECT_EQ(clock.moves_to_go, MOVES_TO_GO_UNKNOWN) << c.token;
        EXPECT_EQ(budget(), c.budget) << c.token;
    }
}

TEST_F(ClockCommandsTest, TimeWithoutValueOrNegativeChangesNothing) {
    ASSERT_TRUE(clock_command_time(clock, "30000"));
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile.
    for (const char *token : {static_cast<const char *>(nullptr), "-1", "-30000"}) {
        EXPECT_FALSE(clock_command_time(clock, token)) << (token ? token : "(none)");
        EXPECT_EQ(budget(), 750);
        EXPECT_EQ(clock.time_left, 30000);
    }
}

TEST_F(ClockCommandsTest, StSetsSecondsPerMoveOrFiveSeconds) {
    struct Case {
        const char *token;
        int64_t budget;
    } cases[] = {
        {"5", 500}, {"60", 6000}, {"1", 100}, {"0", 500}, {"-3", 500},
        {nullptr, 500}, {"x", 500}, {"7s", 700},
        {"99999999999", int64_t(INT32_MAX) * 100},   // computed in 64 bits
    };
    // Each second counts 100, so "7s" gives 700; zero, negative, missing or non-numeric tokens
    // give 5 * 100 = 500.
    for (const Case &c : cases) {
        clock_command_st(clock, c.token);
        EXPECT_EQ(budget(), c.budget) << "st " << (c.token ? c.token : "(none)");
        EXPECT_EQ(clock.per_move, c.budget);
    }
}

}   // namespace
