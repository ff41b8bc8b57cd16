// The game clock: the budget of a search from a clock reading, a time per
// move or no limit, what a new position forgets, and the UCI rules' use of a
// clock they are told whole.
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
    }
    void TearDown() override {
        game.game_ply = saved_ply;
        game.side = saved_side;
    }
    // The budget the stop rules aim at, undoubled.
    int64_t budget() const { return clock_bounds(clock, game).stable_budget; }
    int64_t hard_limit() const { return clock_bounds(clock, game).hard_limit; }
    GameClock clock;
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
        clock_read(clock, c.clock, 0, MOVES_TO_GO_UNKNOWN, game);
        game.game_ply++;   // the opponent's move comes after the reading
        game.side ^= 1;
        EXPECT_EQ(budget(), c.budget) << "clock " << c.clock << " at game ply " << c.game_ply;
        EXPECT_EQ(clock.time_left, c.clock < 0 ? 0 : c.clock);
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
        clock_read(clock, c.clock, 0, c.to_go, game);
        EXPECT_EQ(budget(), c.budget) << c.clock << " / " << c.to_go;
        EXPECT_EQ(clock.moves_to_go, c.to_go);
    }
}

TEST_F(TimeControlTest, PerMoveUnlimitedAndReset) {
    at(0, WHITE);
    EXPECT_EQ(budget(), DEFAULT_TIME_BUDGET);   // a new game's record
    clock_set_per_move(clock, 0);
    EXPECT_EQ(budget(), 500);
    clock_set_per_move(clock, 200);
    EXPECT_EQ(budget(), 200);
    EXPECT_EQ(clock.per_move, 200);
    clock_read(clock, 200000, 100, MOVES_TO_GO_SUDDEN_DEATH, game);
    EXPECT_EQ(clock.increment, 100);
    // A new position forgets the clock but keeps the time per move.
    clock_reset(clock);
    EXPECT_EQ(budget(), DEFAULT_TIME_BUDGET);
    EXPECT_EQ(clock.time_left, -1);
    EXPECT_EQ(clock.increment, 0);
    EXPECT_EQ(clock.moves_to_go, MOVES_TO_GO_UNKNOWN);
    EXPECT_EQ(clock.per_move, 200);
    EXPECT_EQ(hard_limit(), 200);
    // No limit forgets both.
    clock_read(clock, 5000, 0, MOVES_TO_GO_UNKNOWN, game);
    clock_set_unlimited(clock);
    EXPECT_EQ(budget(), UNLIMITED_TIME);
    EXPECT_EQ(clock.per_move, -1);
    EXPECT_EQ(hard_limit(), -1);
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

// spend: the time a search spends of its bounds (the UCI rules' worst course).
int64_t spend_hard_limit(const ClockBounds &b) { return b.hard_limit; }
int64_t spend_twice_the_plan(const ClockBounds &b) {
    int64_t spent = 2 * b.optimum;   // the most the course of a search scales the plan to
    return spent < b.hard_limit ? spent : b.hard_limit;
}

GameFigures simulate(const Control &c, bool told, int rules = CLOCK_RULES_XBOARD,
                     int64_t (*spend)(const ClockBounds &) = spend_hard_limit) {
    GameFigures figures = {INT64_MAX, INT64_MAX, 1.0};
    GameClock reading;
    reading.rules = rules;
    int64_t clock = c.period_time, period_start = clock;
    for (int move = 0; move < SIMULATED_MOVES; move++) {
        game.game_ply = 2 * move;
        game.side = WHITE;
        int to_go = c.period_moves ? c.period_moves - move % c.period_moves : MOVES_TO_GO_SUDDEN_DEATH;
        if (rules == CLOCK_RULES_UCI) {
            reading = GameClock{};   // told whole at every move
            reading.rules = rules;
            reading.overhead = INTERFACE_OVERHEAD;
        }
        if (told) clock_read(reading, clock, c.increment, to_go, game);
        else clock_read(reading, clock, 0, MOVES_TO_GO_UNKNOWN, game);
        int64_t limit = spend(clock_bounds(reading, game));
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

// The UCI rules, told the control whole with the interface's overhead as
// Move Overhead, and every search at the most its course scales the plan to:
// no clock runs out, a period ends with half a second at least, and a
// repeating control is used (a third of each period at least: the rules plan
// for at most 50 moves ahead and keep the hard limit for the searches whose
// course needs it).
TEST_F(TimeControlTest, UciRulesKeepTheirReserveWhenEverySearchSpendsTwiceThePlan) {
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        GameFigures f = simulate(c, true, CLOCK_RULES_UCI, spend_twice_the_plan);
        EXPECT_GT(f.lowest_clock, 0);
        if (!c.period_moves) continue;
        EXPECT_GE(f.lowest_period_end, 50) << f.lowest_period_end;
        EXPECT_GE(f.least_used_share, 1.0 / 3.0) << f.least_used_share;
    }
}

// The UCI rules' plan and hard limit at the points where they turn.
TEST_F(TimeControlTest, UciRulesPlanMoreInTheMiddleGameAndNeverPassTheReserve) {
    GameClock c;
    c.rules = CLOCK_RULES_UCI;
    c.overhead = 1;
    at(0, WHITE);
    clock_read(c, 1000, 10, MOVES_TO_GO_SUDDEN_DEATH, game);   // 10 s + 0.1 s
    ClockBounds opening = clock_bounds(c, game);
    at(40, WHITE);
    ClockBounds middle = clock_bounds(c, game);
    EXPECT_GT(middle.optimum, opening.optimum);
    EXPECT_LE(middle.hard_limit, 1000 * 8 / 10);
    EXPECT_GE(middle.hard_limit, middle.optimum);
    EXPECT_EQ(middle.budget, middle.hard_limit);
    EXPECT_EQ(middle.stable_budget, UNLIMITED_TIME);
    // Slow Mover scales the plan.
    c.slow_mover = 50;
    EXPECT_LT(clock_bounds(c, game).optimum, middle.optimum);
    c.slow_mover = 100;
    // The reserve is never spent: at most half the clock above it and half
    // the increment, at most 80 % of the clock.
    for (int64_t time : {2000, 500, 100, 60, 20, 4}) {
        for (int64_t increment : {0, 10}) {
            clock_read(c, time, increment, MOVES_TO_GO_SUDDEN_DEATH, game);
            int64_t reserve = clock_reserve_for(c);
            int64_t hard = clock_bounds(c, game).hard_limit;
            EXPECT_LE(hard, ((time > reserve ? time - reserve : 0) + increment) / 2) << time << " + " << increment;
            EXPECT_LE(hard, time * 8 / 10) << time << " + " << increment;
        }
    }
    // Moves to go: the plan is about the clock over them.
    clock_read(c, 6000, 0, 10, game);
    ClockBounds period = clock_bounds(c, game);
    EXPECT_GT(period.optimum, 6000 / 10 / 2);
    EXPECT_LT(period.optimum, 6000 / 10 * 2);
}

}   // namespace
