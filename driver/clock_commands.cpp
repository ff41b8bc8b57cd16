// The clock commands "st" and "time": both become the thinking time for the
// next move, in centiseconds.
#include <cstdint>

#include "driver/driver.h"

int64_t time_budget = DEFAULT_TIME_BUDGET;
int64_t clock_reported = -1;
int64_t st_time_per_move = -1;

constexpr int64_t ST_DEFAULT_BUDGET = 500;
constexpr int32_t TIME_BUDGET_MIN = 250;
constexpr int32_t TIME_BUDGET_MAX = 4000;
constexpr int32_t TIME_BUDGET_LAST_BLACK_MOVE = 300;
constexpr int MOVES_PER_PERIOD = 40;

// Numbers from the interface are 32-bit quantities; longer digit runs saturate
// at the 32-bit range instead of overflowing.
int64_t parse_number(const char *token) {
    const char *p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) return value > INT32_MAX ? INT32_MIN : -value;
    return value > INT32_MAX ? INT32_MAX : value;
}

// Moves left in the current period of 40, periods starting at game ply 0, 80, ...
int moves_to_go(int game_ply) { return MOVES_PER_PERIOD - (game_ply / 2) % MOVES_PER_PERIOD; }

void clock_command_st(const char *token) {
    int64_t budget = token ? parse_number(token) * 100 : 0;
    if (budget <= 0) budget = ST_DEFAULT_BUDGET;
    time_budget = budget;
    st_time_per_move = budget;
}

bool clock_command_time(const char *token) {
    if (!token) return false;
    int64_t remaining = parse_number(token);
    if (remaining < 0) return false;
    int to_go = moves_to_go(pos.game_ply);
    int32_t budget = int32_t(remaining) / to_go;
    if (budget < TIME_BUDGET_MIN) budget = TIME_BUDGET_MIN;
    else if (budget > TIME_BUDGET_MAX) budget = TIME_BUDGET_MAX;
    // The last move of a period for black: keep a reserve for the time control.
    if (pos.side == BLACK && to_go == 1 && budget > TIME_BUDGET_LAST_BLACK_MOVE)
        budget = TIME_BUDGET_LAST_BLACK_MOVE;
    time_budget = budget;
    clock_reported = remaining;
    return true;
}

void clock_reset() {
    time_budget = DEFAULT_TIME_BUDGET;
    clock_reported = -1;
}
