// The UCI clock onto the search's time rules: the budget that a clock
// reading gives, the hard limit that keeps the clock from running out, and a
// fixed time per move.
#include "board/board.h"
#include "driver/driver.h"
#include "search/search.h"
#include "uci/uci.h"

constexpr int32_t TIME_BUDGET_MIN = 250;
constexpr int32_t TIME_BUDGET_MAX = 4000;
constexpr int32_t TIME_BUDGET_LAST_BLACK_MOVE = 300;
constexpr int64_t INCREMENT_SHARE_PERCENT = 75;   // of each increment spent on the move it comes with
constexpr int64_t MOVE_TIME_RESERVE_MS = 20;      // for the interface's reading of the reply
constexpr int64_t SUDDEN_DEATH_SHARE = 25;        // the hard limit's share of a clock that is never refilled
constexpr int64_t CLOCK_RESERVE = 50;             // centiseconds never spent

// The budget of a clock reading: the remaining time over the moves to go,
// within 2.5 and 40 seconds, at most 3 seconds for black's last move of a
// period.
static int64_t clock_budget(int64_t remaining, int to_go) {
    int64_t budget = remaining / to_go;
    if (budget < TIME_BUDGET_MIN) budget = TIME_BUDGET_MIN;
    else if (budget > TIME_BUDGET_MAX) budget = TIME_BUDGET_MAX;
    if (pos.side == BLACK && to_go == 1 && budget > TIME_BUDGET_LAST_BLACK_MOVE) budget = TIME_BUDGET_LAST_BLACK_MOVE;
    return budget;
}

// The hard limit: a share of the clock above the reserve that spending it
// move after move never exhausts, periods or not.
static int64_t clock_hard_limit(int64_t remaining, int64_t moves_to_go) {
    int64_t spendable = remaining - CLOCK_RESERVE;
    if (spendable < 0) spendable = 0;
    return moves_to_go > 0 ? spendable / (moves_to_go + 1) : spendable / SUDDEN_DEATH_SHARE;
}

// The search takes its bound on one search's elapsed time from the time per
// move when no clock reading is known.
void uci_hard_limit(int64_t limit) {
    clock_reported = -1;
    st_time_per_move = limit;
}

void uci_clock_limits(int64_t time_left, int64_t increment, int64_t moves_to_go) {
    int64_t remaining = time_left / 10, extra = increment / 10 * INCREMENT_SHARE_PERCENT / 100;
    int to_go = moves_to_go > 0 ? int(moves_to_go < 1000 ? moves_to_go : 1000) : ::moves_to_go(pos.game_ply);
    time_budget = clock_budget(remaining, to_go) + extra;
    int64_t hard = clock_hard_limit(remaining, moves_to_go) + extra;
    if (hard > remaining - CLOCK_RESERVE / 2) hard = remaining - CLOCK_RESERVE / 2;
    uci_hard_limit(hard < 0 ? 0 : hard);
}

void uci_move_time_limits(int64_t move_time) {
    int64_t limit = (move_time > MOVE_TIME_RESERVE_MS ? move_time - MOVE_TIME_RESERVE_MS : 0) / 10;
    time_budget = limit;
    uci_hard_limit(limit);
}
