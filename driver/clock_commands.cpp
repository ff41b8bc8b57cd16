// PLACEHOLDER: to be replaced by the real implementation.
#include "driver/driver.h"
int64_t time_budget = DEFAULT_TIME_BUDGET;
int64_t clock_reported = -1;
int64_t st_time_per_move = -1;
int64_t parse_number(const char *) { return 0; }
int moves_to_go(int) { return 40; }
void clock_command_st(const char *) {}
bool clock_command_time(const char *) { return false; }
void clock_reset() {}
