// The time control: the budget of the next search from a clock reading, a
// time per move or no limit, and what a new position forgets.
#include <gtest/gtest.h>

#include <cstdint>

#include "search/search.h"

namespace {

// Sets the game ply and side that the budget rule reads, and puts them back.
class TimeControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ply = pos.game_ply;
        saved_side = pos.side;
        time_reset();
        st_time_per_move = -1;
    }
    void TearDown() override {
        pos.game_ply = saved_ply;
        pos.side = saved_side;
        time_reset();
        st_time_per_move = -1;
    }
    static void at(int game_ply, int side) {
        pos.game_ply = game_ply;
        pos.side = side;
    }
    int saved_ply = 0, saved_side = 0;
};

TEST(MovesToGo, CountsDownOverPeriodsOfForty) {
    struct Case {
        int game_ply, to_go;
    } cases[] = {{0, 40}, {1, 40}, {2, 39}, {3, 39}, {78, 1}, {79, 1}, {80, 40}, {159, 1}, {160, 40}};
    for (const Case &c : cases) EXPECT_EQ(moves_to_go(c.game_ply), c.to_go) << "game ply " << c.game_ply;
}

// A clock of an unknown control: a clamped share for periods of 40 moves.
TEST_F(TimeControlTest, UnknownControlGivesClampedShareOfTheClock) {
    struct Case {
        int game_ply, side;
        int64_t clock, budget;
    } cases[] = {
        {0, WHITE, 30000, 750},      // 30000 / 40
        {0, WHITE, 5000, 250},       // 125 raised to the minimum
        {0, WHITE, 200000, 4000},    // 5000 lowered to the maximum
        {2, WHITE, 39000, 1000},     // 39 moves to go
        {79, BLACK, 1000, 300},      // black's last move of the period
        {79, BLACK, 100, 250},       // the minimum is below that cap
        {78, WHITE, 1000, 1000},     // white's last move is not capped
        {79, WHITE, 1000, 1000},     // the cap is for black only
        {77, BLACK, 1000, 500},      // two moves to go: no cap
        {80, WHITE, 30000, 750},     // a new period of 40
        {0, WHITE, 0, 250},
        {0, WHITE, -5, 250},         // a negative clock counts as 0
    };
    for (const Case &c : cases) {
        at(c.game_ply, c.side);
        time_set_clock(c.clock, 0, MOVES_TO_GO_UNKNOWN);
        EXPECT_EQ(time_budget, c.budget) << "clock " << c.clock << " at game ply " << c.game_ply;
        EXPECT_EQ(clock_reported, c.clock < 0 ? 0 : c.clock);
    }
}

// A control that names its moves to go divides by them instead.
TEST_F(TimeControlTest, KnownMovesToGoDivideTheClock) {
    struct Case {
        int game_ply, side, to_go;
        int64_t clock, budget;
    } cases[] = {
        {0, WHITE, 20, 30000, 1500},
        {79, BLACK, 1, 1000, 1000},   // no cap for black: the refill is known
        {79, BLACK, 10, 10000, 1000},
    };
    for (const Case &c : cases) {
        at(c.game_ply, c.side);
        time_set_clock(c.clock, 0, c.to_go);
        EXPECT_EQ(time_budget, c.budget) << c.clock << " / " << c.to_go;
        EXPECT_EQ(clock_moves_to_go, c.to_go);
    }
}

TEST_F(TimeControlTest, PerMoveUnlimitedAndReset) {
    at(0, WHITE);
    time_set_per_move(0);
    EXPECT_EQ(time_budget, 500);
    time_set_per_move(200);
    EXPECT_EQ(time_budget, 200);
    EXPECT_EQ(st_time_per_move, 200);
    time_set_clock(200000, 100, MOVES_TO_GO_SUDDEN_DEATH);
    EXPECT_EQ(clock_increment, 100);
    // A new position forgets the clock but keeps the time per move.
    time_reset();
    EXPECT_EQ(time_budget, DEFAULT_TIME_BUDGET);
    EXPECT_EQ(clock_reported, -1);
    EXPECT_EQ(clock_increment, 0);
    EXPECT_EQ(clock_moves_to_go, MOVES_TO_GO_UNKNOWN);
    EXPECT_EQ(st_time_per_move, 200);
    EXPECT_EQ(think_time_hard_limit(), 200);
    // No limit forgets both.
    time_set_clock(5000, 0, MOVES_TO_GO_UNKNOWN);
    time_set_unlimited();
    EXPECT_EQ(time_budget, UNLIMITED_TIME);
    EXPECT_EQ(st_time_per_move, -1);
    EXPECT_EQ(think_time_hard_limit(), -1);
}

}   // namespace
