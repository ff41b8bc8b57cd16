// The search clock: counts nodes and reads the tick counter every 4096th
// poll, so that a search that ran out of time unwinds within a few thousand
// nodes at the cost of one increment and one bit test per node.
#include "platform/platform.h"
#include "search/search.h"

uint64_t nodes;
int time_up;
int64_t clock_start;
int64_t clock_now;
int64_t search_budget = DEFAULT_TIME_BUDGET;
int64_t time_hard_limit = -1;
std::atomic<int> search_stop_request{0};
uint64_t node_limit = NODE_LIMIT_NONE;

constexpr uint64_t POLL_INTERVAL_MASK = 4095;   // read the ticks when the low 12 bits are 0

int64_t clock_reading() { return int64_t(tick_count_ms() / 10u); }

// Requests from outside the search to end it, taken at the tick reading t:
// the front end's stop, an interface that has gone (it waits for no move),
// and the stop flag of a host that embeds the engine (a web page).
static bool clock_stop_requested(int64_t t) {
    return search_stop_request.load(std::memory_order_relaxed) != 0 || parent_gone(t) || host_stop_requested();
}

void start_clock() {
    int64_t t = clock_reading();
    nodes = 0;
    time_up = 0;
    clock_now = t;
    clock_start = t;
}

int poll_clock() {
    nodes++;
    if (nodes & POLL_INTERVAL_MASK) return time_up;
    if (time_up) return 1;
    int64_t t = clock_reading();
    clock_now = t;
    // The 32-bit counter wrapped: measure from the first reading after the wrap.
    if (t < clock_start) clock_start = t;
    int64_t elapsed = t - clock_start;
    if (elapsed >= search_budget || (time_hard_limit >= 0 && elapsed >= time_hard_limit) || nodes >= node_limit ||
        clock_stop_requested(t)) {
        time_up = 1;
        return 1;
    }
    return 0;
}
