// The search clock: polls that read the tick counter every 4096th node, the
// counter's wrap, and the hard bound on a search's time from the reported
// clock and the time per move.
#include "engine/engine.h"
#include "support/engine_fixture.h"
#include "platform/platform.h"
#include "search/search_internal.h"

namespace {

class ClockTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        saved_offset = tick_offset;
        worker_start(w, game, SearchLimits{});
        w.time_hard_limit = -1;
    }
    void TearDown() override {
        tick_offset = saved_offset;
        w.time_hard_limit = -1;
    }
    // Polls up to and including the next reading poll; returns its answer and
    // expects every poll before it to report time left.
    bool poll_to_next_reading() {
        while ((w.nodes + 1) % 4096 != 0) EXPECT_EQ(poll_clock(w), w.time_up);
        return poll_clock(w);
    }
    uint32_t saved_offset;
    Worker &w = engine_worker();
};

TEST_F(ClockTest, BudgetZeroStopsAtTheFirstReadingPoll) {
    w.search_budget = 0;
    start_clock(w);
    for (int i = 1; i < 4096; i++) ASSERT_FALSE(poll_clock(w)) << "poll " << i;
    EXPECT_TRUE(poll_clock(w));
    EXPECT_EQ(w.nodes, 4096u);
    // Once up, time stays up and the counter is not read again.
    int64_t last_reading = w.clock_now;
    tick_offset += 50000;
    EXPECT_TRUE(poll_to_next_reading());
    EXPECT_EQ(w.clock_now, last_reading);
}

TEST_F(ClockTest, CounterWrapRestartsTheMeasurement) {
    // Place the 32-bit millisecond counter 20 ms before its wrap.
    tick_offset = 0;
    tick_offset = uint32_t(0xFFFFFFFFu - 20u) - tick_count_ms();
    w.search_budget = 50;
    start_clock(w);
    ASSERT_GT(w.clock_start, 400000000);
    tick_offset += 1000;   // one second later the counter has wrapped
    EXPECT_FALSE(poll_to_next_reading());
    EXPECT_EQ(w.clock_start, w.clock_now);   // measured from the first reading after the wrap
    EXPECT_LT(w.clock_now, 200);
    tick_offset += 1000;   // another second: over the half-second budget
    EXPECT_TRUE(poll_to_next_reading());
    EXPECT_GE(w.clock_now - w.clock_start, 100);
}

// One second passes between the start and the first reading poll.
struct HardLimitCase {
    int64_t budget, hard_limit;
    bool time_up_expected;
};

const HardLimitCase hard_limit_cases[] = {
    {1000000, -1, 0},    // no bound: the budget alone
    {1000000, 500, 0},   // bound not reached
    {1000000, 100, 1},   // bound reached exactly
    {1000000, 50, 1},
    {1000000, 0, 1},
    {50, 500, 1},        // the budget still stops the search
};

TEST_F(ClockTest, HardLimitStopsTheSearchOnTopOfTheBudget) {
    for (const HardLimitCase &c : hard_limit_cases) {
        w.search_budget = c.budget;
        w.time_hard_limit = c.hard_limit;
        start_clock(w);
        tick_offset += 1000;
        EXPECT_EQ(poll_to_next_reading(), c.time_up_expected) << c.budget << " / " << c.hard_limit;
    }
}

// Each case starts from a reset control: the reading is the largest of the
// game, so the reserve is 3 % of it, at least 75.
struct BoundCase {
    int64_t clock, increment;
    int to_go;
    int64_t st;
    int game_ply;
    int64_t expected;
};

const BoundCase bound_cases[] = {
    {-1, 0, MOVES_TO_GO_UNKNOWN, -1, 0, -1},          // neither known
    {4100, 0, MOVES_TO_GO_UNKNOWN, -1, 0, 159},       // no refill seen: (4100 - 123) / 25
    {4100, 0, MOVES_TO_GO_SUDDEN_DEATH, -1, 0, 159},  // told sudden death: the same
    {3000, 30, MOVES_TO_GO_SUDDEN_DEATH, -1, 0, 146}, // (3000 - 90) / 25 + the increment
    {100, 30, MOVES_TO_GO_SUDDEN_DEATH, -1, 0, 25},   // never more than the clock above the reserve
    {50, 0, MOVES_TO_GO_UNKNOWN, -1, 0, 0},           // below the reserve
    {0, 0, MOVES_TO_GO_UNKNOWN, -1, 0, 0},            // an empty clock
    {4100, 0, 40, -1, 0, 194},                        // 3977 / 41, doubled in the first 60 plies
    {4100, 0, 11, -1, 59, 662},                       // 3977 / 12, doubled
    {4100, 0, 10, -1, 60, 361},                       // 3977 / 11, no longer doubled
    {4100, 0, 1, -1, 79, 1988},                       // the last move of a period: half of it
    {4100, 0, 1, -1, 40, 3976},                       // doubled: all above the reserve
    {4100, 0, MOVES_TO_GO_UNKNOWN, 100, 60, 100},     // the smaller of the two
    {4100, 0, MOVES_TO_GO_UNKNOWN, 300, 60, 159},
    {-1, 0, MOVES_TO_GO_UNKNOWN, 300, 10, 300},       // the time per move alone
};

TEST_F(ClockTest, HardLimitFromTheClockAndTheTimePerMove) {
    for (const BoundCase &c : bound_cases) {
        GameClock clock;
        game.game_ply = c.game_ply;
        if (c.clock >= 0) clock_read(clock, c.clock, c.increment, c.to_go, game);
        clock.per_move = c.st;
        EXPECT_EQ(clock_bounds(clock, game).hard_limit, c.expected)
            << c.clock << " + " << c.increment << " to go " << c.to_go << ", st " << c.st << " at ply " << c.game_ply;
    }
    game.game_ply = 0;
}

// A search under a huge budget still stops within a few polls of the bound.
TEST_F(ClockTest, ThinkStopsOnTheBoundWhateverTheBudget) {
    struct Case {
        int64_t clock, st;
    } cases[] = {{0, -1}, {-1, 0}};
    SearchLimits limits;
    limits.book = limits.learning = false;
    limits.output = THINKING_OFF;
    for (const Case &c : cases) {
        set_position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
        clock_set_unlimited(limits.clock);
        limits.clock.time_left = c.clock;
        limits.clock.per_move = c.st;
        RootMoveRecord result;
        ASSERT_TRUE(think(w, game, limits, &result));
        EXPECT_GE(w.nodes, 4096u);
        EXPECT_LT(w.nodes, 4096u + 256u);
        EXPECT_EQ(w.search_budget, int64_t(1) << 41);   // doubled for the search in the first plies
        EXPECT_NE(result.move, 0u);
    }
}

}  // namespace
