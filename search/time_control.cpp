// The time control of the next search: the budget that the stop rules aim at
// and the hard limit that no search passes, from the control a front end set.
// The setters read the game position (game): the readings are the game's.
#include "engine/engine.h"   // the game, until the clock travels as a record
#include "search/search_internal.h"

int64_t time_budget = DEFAULT_TIME_BUDGET;
int64_t clock_reported = -1;
int64_t clock_increment = 0;
int clock_moves_to_go = MOVES_TO_GO_UNKNOWN;
int64_t st_time_per_move = -1;
int64_t clock_largest = 0;
bool clock_refill_seen = false;
int clock_period_moves = 0;
int clock_period_start_ply = 0;

static int64_t clock_previous = -1;   // the reading before this one in the game, -1 when none

constexpr int64_t PER_MOVE_DEFAULT = 500;   // a time per move that is not positive
constexpr int32_t TIME_BUDGET_MIN = 250;
constexpr int32_t TIME_BUDGET_MAX = 4000;
constexpr int32_t TIME_BUDGET_LAST_BLACK_MOVE = 300;
constexpr int MOVES_PER_PERIOD = 40;
constexpr int DOUBLE_BUDGET_PLIES = 60;     // the budget is doubled before this game ply

int moves_to_go(int game_ply) { return MOVES_PER_PERIOD - (game_ply / 2) % MOVES_PER_PERIOD; }

// A reading that rose by more than this share of the largest one is a refill:
// an increment is a small part of the clock, a new period nearly all of it.
constexpr int REFILL_SHARE_DIVISOR = 4;

// Only an unknown control has its refills found from the readings; a refill
// also measures the period in own moves since the last one (or the start).
static void clock_watch_refill(int64_t reading) {
    if (clock_moves_to_go == MOVES_TO_GO_UNKNOWN && clock_previous >= 0 &&
        reading - clock_previous > clock_largest / REFILL_SHARE_DIVISOR) {
        int moves = (game.game_ply - clock_period_start_ply) / 2;
        if (moves > 0) {
            clock_period_moves = moves;
            clock_period_start_ply = game.game_ply;
            clock_refill_seen = true;
        }
    }
    clock_previous = reading;
    if (reading > clock_largest) clock_largest = reading;
}

// Moves until the next refill at game_ply, 0 when none is expected.
static int clock_refill_moves(int game_ply) {
    if (clock_moves_to_go > 0) return clock_moves_to_go;
    if (clock_moves_to_go == MOVES_TO_GO_SUDDEN_DEATH || !clock_refill_seen) return 0;
    int played = game_ply - clock_period_start_ply;
    if (played < 0) played = 0;
    return clock_period_moves - (played / 2) % clock_period_moves;
}

static int64_t budget_from_clock() {
    int to_go = clock_moves_to_go > 0 ? clock_moves_to_go
                : clock_moves_to_go == MOVES_TO_GO_SUDDEN_DEATH ? SUDDEN_DEATH_SHARE
                                                                : moves_to_go(game.game_ply);
    int32_t budget = int32_t(clock_reported) / to_go;
    if (clock_moves_to_go != MOVES_TO_GO_UNKNOWN) budget += int32_t(clock_increment);
    if (budget < TIME_BUDGET_MIN) budget = TIME_BUDGET_MIN;
    else if (budget > TIME_BUDGET_MAX) budget = TIME_BUDGET_MAX;
    // The last move of a period for black: keep a reserve for the time control.
    if (clock_moves_to_go == MOVES_TO_GO_UNKNOWN && game.side == BLACK && to_go == 1 &&
        budget > TIME_BUDGET_LAST_BLACK_MOVE)
        budget = TIME_BUDGET_LAST_BLACK_MOVE;
    return budget;
}

void time_set_clock(int64_t remaining, int64_t increment, int to_go) {
    clock_reported = remaining < 0 ? 0 : remaining > INT32_MAX ? INT32_MAX : remaining;
    clock_increment = increment < 0 ? 0 : increment > INT32_MAX ? INT32_MAX : increment;
    clock_moves_to_go = to_go < MOVES_TO_GO_UNKNOWN ? MOVES_TO_GO_UNKNOWN : to_go;
    clock_watch_refill(clock_reported);
    time_budget = budget_from_clock();
}

void time_set_per_move(int64_t centiseconds) {
    int64_t budget = centiseconds > 0 ? centiseconds : PER_MOVE_DEFAULT;
    time_budget = budget;
    st_time_per_move = budget;
}

void time_set_unlimited() {
    clock_reported = -1;
    clock_increment = 0;
    clock_moves_to_go = MOVES_TO_GO_UNKNOWN;
    time_budget = UNLIMITED_TIME;
    st_time_per_move = -1;
}

void time_reset() {
    clock_reported = -1;
    clock_increment = 0;
    clock_moves_to_go = MOVES_TO_GO_UNKNOWN;
    clock_largest = 0;
    clock_previous = -1;
    clock_refill_seen = false;
    clock_period_moves = 0;
    clock_period_start_ply = 0;
    time_budget = DEFAULT_TIME_BUDGET;
}

int64_t time_search_budget(int game_ply) {
    return game_ply < DOUBLE_BUDGET_PLIES ? 2 * time_budget : time_budget;
}

int64_t clock_reserve() {
    int64_t share = clock_largest * CLOCK_RESERVE_PERCENT / 100;
    return share > CLOCK_RESERVE_MIN ? share : CLOCK_RESERVE_MIN;
}

// The clock above the reserve is spent either over the moves until the next
// refill (doubled in the first plies, as the budget is) or, when none is
// expected, a fixed share of it at a time plus the increment, which comes back
// after the move. The time per move bounds every search on its own.
int64_t think_time_hard_limit(int game_ply) {
    int64_t limit = -1;
    if (clock_reported >= 0) {
        int64_t spare = clock_reported - clock_reserve();
        if (spare < 0) spare = 0;
        int to_go = clock_refill_moves(game_ply);
        if (to_go > 0) {
            limit = spare / (to_go + 1);
            if (game_ply < DOUBLE_BUDGET_PLIES) limit *= 2;
        } else {
            limit = spare / SUDDEN_DEATH_SHARE + clock_increment;
            if (limit > spare) limit = spare;
        }
    }
    if (st_time_per_move >= 0 && (limit < 0 || st_time_per_move < limit)) limit = st_time_per_move;
    return limit;
}
