// The time control: the budget of the next search from a clock reading, a
// time per move or no limit, and what a new position forgets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "search/search_internal.h"

namespace {

// Sets the game ply and side that the budget rule reads, and puts them back.
class TimeControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ply = game.game_ply;
        saved_side = game.side;
        time_reset();
        st_time_per_move = -1;
    }
    void TearDown() override {
        game.game_ply = saved_ply;
        game.side = saved_side;
        time_reset();
        st_time_per_move = -1;
    }
    static void at(int game_ply, int side) {
        game.game_ply = game_ply;
        game.side = side;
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
    EXPECT_EQ(think_time_hard_limit(game.game_ply), 200);
    // No limit forgets both.
    time_set_clock(5000, 0, MOVES_TO_GO_UNKNOWN);
    time_set_unlimited();
    EXPECT_EQ(time_budget, UNLIMITED_TIME);
    EXPECT_EQ(st_time_per_move, -1);
    EXPECT_EQ(think_time_hard_limit(game.game_ply), -1);
}


// A whole game of 150 moves at each control in which every search spends its
// whole hard limit and the interface adds 30 ms to every move: the clock must
// never run out, every period must end with the reserve for the interface (at
// least half a second and 2 % of the period's time), and a repeating control
// must leave at most a third of each period unused. Each control is played
// as xboard gives it (the control unknown, the increment not told) and as a
// front end that is told it.
struct Control {
    const char *name;
    int64_t period_time, increment;
    int period_moves;   // 0: sudden death
};

constexpr Control controls[] = {
    {"40 moves in 1 minute", 6000, 0, 40},  {"40 moves in 5 minutes", 30000, 0, 40},
    {"40 moves in 30 s", 3000, 0, 40},      {"1 minute", 6000, 0, 0},
    {"3 minutes", 18000, 0, 0},             {"5 minutes", 30000, 0, 0},
    {"2 minutes + 1 s", 12000, 100, 0},     {"30 s + 0.3 s", 3000, 30, 0},
    {"5 moves in 10 s", 1000, 0, 5},
};

constexpr int SIMULATED_MOVES = 150;
constexpr int64_t INTERFACE_OVERHEAD = 3;

struct GameFigures {
    int64_t lowest_clock;          // the lowest clock after a move
    int64_t lowest_period_end;     // the lowest clock at the end of a period
    double least_used_share;       // of the period time, over the periods that count
};

GameFigures simulate(const Control &c, bool told) {
    GameFigures figures = {INT64_MAX, INT64_MAX, 1.0};
    time_reset();
    int64_t clock = c.period_time, period_start = clock;
    for (int move = 0; move < SIMULATED_MOVES; move++) {
        game.game_ply = 2 * move;
        game.side = WHITE;
        int to_go = c.period_moves ? c.period_moves - move % c.period_moves : MOVES_TO_GO_SUDDEN_DEATH;
        if (told) time_set_clock(clock, c.increment, to_go);
        else time_set_clock(clock, 0, MOVES_TO_GO_UNKNOWN);
        int64_t limit = think_time_hard_limit(game.game_ply);
        EXPECT_GE(limit, 0);
        clock -= limit + INTERFACE_OVERHEAD;
        if (clock < figures.lowest_clock) figures.lowest_clock = clock;
        if (clock <= 0) return figures;
        clock += c.increment;
        if (c.period_moves && to_go == 1) {
            if (clock < figures.lowest_period_end) figures.lowest_period_end = clock;
            // Untold, the first period is played before any refill was seen.
            double used = double(period_start - clock) / double(c.period_time);
            if ((told || move >= c.period_moves) && used < figures.least_used_share) figures.least_used_share = used;
            clock += c.period_time;
            period_start = clock;
        }
    }
    return figures;
}

TEST_F(TimeControlTest, NoControlRunsOutOfTimeWhenEverySearchSpendsItsLimit) {
    for (const Control &c : controls) {
        for (bool told : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (told ? ", told" : ", not told"));
            GameFigures f = simulate(c, told);
            EXPECT_GT(f.lowest_clock, 0);
            if (!c.period_moves) continue;
            int64_t reserve = c.period_time / 50 > 50 ? c.period_time / 50 : 50;
            EXPECT_GE(f.lowest_period_end, reserve);
            EXPECT_GE(f.least_used_share, 2.0 / 3.0);
        }
    }
}

}   // namespace
