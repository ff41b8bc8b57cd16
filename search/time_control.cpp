// The time control of the next search: the budget that the stop rules aim at
// and the hard limit that no search passes, from the control a front end set.
#include "search/search.h"

int64_t time_budget = DEFAULT_TIME_BUDGET;
int64_t clock_reported = -1;
int64_t clock_increment = 0;
int clock_moves_to_go = MOVES_TO_GO_UNKNOWN;
int64_t st_time_per_move = -1;

constexpr int64_t PER_MOVE_DEFAULT = 500;   // a time per move that is not positive
constexpr int32_t TIME_BUDGET_MIN = 250;
constexpr int32_t TIME_BUDGET_MAX = 4000;
constexpr int32_t TIME_BUDGET_LAST_BLACK_MOVE = 300;
constexpr int MOVES_PER_PERIOD = 40;
constexpr int DOUBLE_BUDGET_PLIES = 60;     // the budget is doubled before this game ply

int moves_to_go(int game_ply) { return MOVES_PER_PERIOD - (game_ply / 2) % MOVES_PER_PERIOD; }

// The moves that the remaining clock must last, as far as the control tells.
static int clock_horizon() {
    return clock_moves_to_go > 0 ? clock_moves_to_go : moves_to_go(pos.game_ply);
}

static int64_t budget_from_clock() {
    int to_go = clock_horizon();
    int32_t budget = int32_t(clock_reported) / to_go;
    if (budget < TIME_BUDGET_MIN) budget = TIME_BUDGET_MIN;
    else if (budget > TIME_BUDGET_MAX) budget = TIME_BUDGET_MAX;
    // The last move of a period for black: keep a reserve for the time control.
    if (clock_moves_to_go == MOVES_TO_GO_UNKNOWN && pos.side == BLACK && to_go == 1 &&
        budget > TIME_BUDGET_LAST_BLACK_MOVE)
        budget = TIME_BUDGET_LAST_BLACK_MOVE;
    return budget;
}

void time_set_clock(int64_t remaining, int64_t increment, int to_go) {
    clock_reported = remaining < 0 ? 0 : remaining > INT32_MAX ? INT32_MAX : remaining;
    clock_increment = increment < 0 ? 0 : increment;
    clock_moves_to_go = to_go < MOVES_TO_GO_UNKNOWN ? MOVES_TO_GO_UNKNOWN : to_go;
    time_budget = budget_from_clock();
}

void time_set_per_move(int64_t centiseconds) {
    int64_t budget = centiseconds > 0 ? centiseconds : PER_MOVE_DEFAULT;
    time_budget = budget;
    st_time_per_move = budget;
}

void time_set_unlimited() {
    time_budget = UNLIMITED_TIME;
    clock_reported = -1;
    clock_increment = 0;
    clock_moves_to_go = MOVES_TO_GO_UNKNOWN;
    st_time_per_move = -1;
}

void time_reset() {
    time_budget = DEFAULT_TIME_BUDGET;
    clock_reported = -1;
    clock_increment = 0;
    clock_moves_to_go = MOVES_TO_GO_UNKNOWN;
}

int64_t time_search_budget() {
    return pos.game_ply < DOUBLE_BUDGET_PLIES ? 2 * time_budget : time_budget;
}

// The hard bound on one search's elapsed time: never more of the reported clock
// than lets every remaining move of the period get as much, and never more
// than the time per move that was set. -1 when neither is known.
int64_t think_time_hard_limit() {
    int64_t limit = -1;
    if (clock_reported >= 0) {
        limit = clock_reported / (clock_horizon() + 1);
        if (pos.game_ply < DOUBLE_BUDGET_PLIES) limit *= 2;
    }
    if (st_time_per_move >= 0 && (limit < 0 || st_time_per_move < limit)) limit = st_time_per_move;
    return limit;
}
