// The clock commands "st" and "time": their tokens read as numbers and handed
// to the search's time control.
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
void clock_command_st(const char *token) { time_set_per_move(token ? parse_number(token) * 100 : 0); }

// The engine's clock in centiseconds; the interface does not say which control
// it plays.
bool clock_command_time(const char *token) {
    if (!token) return false;
    int64_t remaining = parse_number(token);
    if (remaining < 0) return false;
    time_set_clock(remaining, 0, MOVES_TO_GO_UNKNOWN);
    return true;
}
