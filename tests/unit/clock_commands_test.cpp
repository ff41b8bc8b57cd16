// The clock commands: "st" and "time" turned into the budget of the next move.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/driver.h"

namespace {

// Sets the game ply and side that "time" reads, and puts them back afterwards.
class ClockCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ply = pos.game_ply;
        saved_side = pos.side;
        clock_reset();
        st_time_per_move = -1;
    }
    void TearDown() override {
        pos.game_ply = saved_ply;
        pos.side = saved_side;
        clock_reset();
        st_time_per_move = -1;
    }
    void at(int game_ply, int side) {
        pos.game_ply = game_ply;
        pos.side = side;
    }
    int saved_ply = 0, saved_side = 0;
};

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

TEST(MovesToGo, CountsDownOverPeriodsOfForty) {
    struct Case {
        int game_ply, to_go;
    } cases[] = {{0, 40}, {1, 40}, {2, 39}, {3, 39}, {78, 1}, {79, 1}, {80, 40}, {159, 1}, {160, 40}};
    for (const Case &c : cases) EXPECT_EQ(moves_to_go(c.game_ply), c.to_go) << "game ply " << c.game_ply;
}

TEST_F(ClockCommandsTest, TimeGivesClampedShareOfTheClock) {
    struct Case {
        int game_ply, side;
        const char *token;
        int64_t budget;
    } cases[] = {
        {0, WHITE, "30000", 750},      // 30000 / 40
        {0, WHITE, "5000", 250},       // 125 raised to the minimum
        {0, WHITE, "200000", 4000},    // 5000 lowered to the maximum
        {2, WHITE, "39000", 1000},     // 39 moves to go
        {79, BLACK, "1000", 300},      // black's last move of the period
        {79, BLACK, "100", 250},       // the minimum is below that cap
        {78, WHITE, "1000", 1000},     // white's last move is not capped
        {79, WHITE, "1000", 1000},     // the cap is for black only
        {77, BLACK, "1000", 500},      // two moves to go: no cap
        {80, WHITE, "30000", 750},     // a new period of 40
        {0, WHITE, "0", 250},
        {0, WHITE, "-0", 250},
        {0, WHITE, "abc", 250},        // counts as 0
        {0, WHITE, "30000xyz", 750},
        {0, WHITE, "99999999999999", 4000},
    };
    for (const Case &c : cases) {
        at(c.game_ply, c.side);
        time_budget = 1;
        ASSERT_TRUE(clock_command_time(c.token)) << c.token;
        EXPECT_EQ(time_budget, c.budget) << "time " << c.token << " at game ply " << c.game_ply;
        EXPECT_EQ(clock_reported, parse_number(c.token)) << c.token;
    }
}

TEST_F(ClockCommandsTest, TimeWithoutValueOrNegativeChangesNothing) {
    at(0, WHITE);
    ASSERT_TRUE(clock_command_time("30000"));
    for (const char *token : {static_cast<const char *>(nullptr), "-1", "-30000"}) {
        EXPECT_FALSE(clock_command_time(token)) << (token ? token : "(none)");
        EXPECT_EQ(time_budget, 750);
        EXPECT_EQ(clock_reported, 30000);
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
    for (const Case &c : cases) {
        clock_command_st(c.token);
        EXPECT_EQ(time_budget, c.budget) << "st " << (c.token ? c.token : "(none)");
        EXPECT_EQ(st_time_per_move, c.budget);
    }
}

TEST_F(ClockCommandsTest, ResetRestoresDefaultButKeepsTheStRule) {
    at(0, WHITE);
    clock_command_st("2");
    ASSERT_TRUE(clock_command_time("200000"));
    clock_reset();
    EXPECT_EQ(time_budget, DEFAULT_TIME_BUDGET);
    EXPECT_EQ(clock_reported, -1);
    EXPECT_EQ(st_time_per_move, 200);
}

}   // namespace
