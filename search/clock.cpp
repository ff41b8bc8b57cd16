// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
uint64_t nodes;
int time_up;
int64_t clock_start;
int64_t clock_now;
int64_t time_hard_limit = -1;
void start_clock() {}
int poll_clock() { return 0; }
int64_t clock_reading() { return 0; }
