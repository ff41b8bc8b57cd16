// The search clock: counts nodes and reads the tick counter every 4096th
// poll, so that a search that ran out of time unwinds within a few thousand
// nodes at the cost of one increment and one comparison per node. A node
// limit brings the reading forward to the node where it is reached.
#include "platform/platform.h"
#include "search/search_internal.h"

int64_t clock_reading() { return int64_t(tick_count_ms() / 10u); }

void search_request_stop(Worker &w, bool requested) { w.stop_requested.store(requested, std::memory_order_relaxed); }

void search_request_ponder_hit(Worker &w, bool requested) {
    w.ponder_hit_requested.store(requested, std::memory_order_relaxed);
}

bool search_ponder_hit_requested(const Worker &w) { return w.ponder_hit_requested.load(std::memory_order_relaxed); }

int64_t search_elapsed(const Worker &w) {
    if (w.nodes_per_ms > 0) return int64_t(search_nodes_now(w) / uint64_t(w.nodes_per_ms * 10));
    return w.clock_now - w.clock_start;
}

constexpr int64_t PROGRESS_INTERVAL = 100;   // centiseconds between the UCI progress lines

// The ponder hit: the bounds of the game's clock from now on.
static void take_ponder_hit(Worker &w) {
    w.pondering = false;
    w.ponder_hit = true;
    w.search_budget = w.ponder_budget;
    w.time_hard_limit = w.ponder_hard_limit;
    w.stable_budget = w.ponder_stable_budget;
    w.time_optimum = w.ponder_optimum;
}

// Requests from outside the search to end it, taken at the tick reading t:
// the front end's stop, an interface that has gone (it waits for no move),
// and the stop flag of a host that embeds the engine (a web page).
static bool clock_stop_requested(const Worker &w, int64_t t) {
    return w.stop_requested.load(std::memory_order_relaxed) || parent_gone(t) || host_stop_requested();
}

void start_clock(Worker &w) {
    int64_t t = clock_reading();
    w.nodes = 0;
    w.next_poll = POLL_INTERVAL < w.limits.nodes ? POLL_INTERVAL : w.limits.nodes;
    w.time_up = false;
    w.clock_now = t;
    w.clock_start = t;
    w.next_report = t + PROGRESS_INTERVAL;
}

// A helper's tick reading: it publishes its count and ends on its pool's
// signal alone; the main worker reads the time, the limits and the requests.
static bool poll_helper(Worker &w) {
    w.helper_nodes->store(w.nodes, std::memory_order_relaxed);
    w.time_up = w.helper_stop->load(std::memory_order_relaxed);
    return w.time_up;
}

// The node count of the next reading: POLL_INTERVAL on, or the node where
// the node limit is reached, as far as the helpers' counts tell it.
static void set_next_poll(Worker &w) {
    uint64_t step = POLL_INTERVAL;
    if (w.limits.nodes != NODE_LIMIT_NONE) {
        uint64_t searched = search_nodes_now(w);
        uint64_t left = searched < w.limits.nodes ? w.limits.nodes - searched : 1;
        if (left < step) step = left;
    }
    w.next_poll = w.nodes + step;
}

bool poll_clock_read(Worker &w) {
    if (w.time_up) return true;
    set_next_poll(w);
    if (w.helper_number) return poll_helper(w);
    int64_t t = clock_reading();
    w.clock_now = t;
    // The 32-bit counter wrapped: measure from the first reading after the wrap.
    if (t < w.clock_start) w.clock_start = t;
    if (w.pondering && search_ponder_hit_requested(w)) take_ponder_hit(w);
    int64_t elapsed = search_elapsed(w);
    if (w.limits.output == THINKING_UCI && t >= w.next_report) {
        print_progress_uci(w);
        w.next_report = t + PROGRESS_INTERVAL;
    }
    if (elapsed >= w.search_budget || (w.time_hard_limit >= 0 && elapsed >= w.time_hard_limit) ||
        search_nodes_now(w) >= w.limits.nodes || clock_stop_requested(w, t)) {
        w.time_up = true;
        return true;
    }
    return false;
}
