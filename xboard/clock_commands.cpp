// The clock commands "st" and "time": their tokens read as numbers into the
// game clock of the engine's searches.
#include <cstdint>

#include "xboard/xboard.h"
#include "search/search.h"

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

// Seconds per move; a missing token counts as 0, which the time control turns
// into its default.
void clock_command_st(GameClock &clock, const char *token) {
    clock_set_per_move(clock, token ? parse_number(token) * 100 : 0);
}

// The engine's clock in centiseconds, read at the game position (before the
// opponent's move); the interface does not say which control it plays.
bool clock_command_time(GameClock &clock, const char *token) {
    if (!token) return false;
    int64_t remaining = parse_number(token);
    if (remaining < 0) return false;
    clock_read(clock, remaining, 0, MOVES_TO_GO_UNKNOWN, game);
    return true;
}
