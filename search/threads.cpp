// The helpers of a main worker: worker records and threads made once per
// count (worker_set_threads), parked on a condition between searches, woken
// for each search of the main worker and stopped when it ends. A build
// without threads (the single-threaded WebAssembly module) has none.
#include <cstring>
#include <new>

#include "search/search_internal.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define PELGRIN_NO_THREADS 1
#endif

#ifdef PELGRIN_NO_THREADS

int worker_set_threads(Worker &, int) { return 1; }
void helpers_start(Worker &w, int) { w.helpers_searching = 0; }
void helpers_stop(Worker &w) { w.helper_nodes_done = 0; }
uint64_t helpers_nodes_now(const Worker &) { return 0; }

#else

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

struct HelperSlot {
    Worker *worker;
    std::thread thread;
    std::atomic<uint64_t> nodes{0};   // the helper's count, published at its tick readings and at its end
};

// Under lock: the search number that wakes the helpers, how many of them
// search it, how many have not parked yet, and the end of the pool. The stop
// signal is read without the lock, at each helper's tick readings.
struct HelperPool {
    int count;
    HelperSlot slots[MAX_THREADS - 1];
    std::mutex lock;
    std::condition_variable wake;      // a search to join, or the end
    std::condition_variable parked;    // the last searching helper has parked
    uint64_t search_number;
    int searching;                     // helpers 1 .. searching take part in the search
    int running;
    bool closing;
    std::atomic<bool> stop{false};
    HelperRoot root;
};

// The thread of helper number (1-based): waits for a search that it takes
// part in, searches it until the stop signal, parks again.
static void helper_thread(HelperPool *pool, int number) {
    Worker &h = *pool->slots[number - 1].worker;
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(pool->lock);
            pool->wake.wait(hold, [&] {
                return pool->closing || (pool->search_number != seen && number <= pool->searching);
            });
            if (pool->closing) return;
            seen = pool->search_number;
        }
        helper_search(h, pool->root);
        pool->slots[number - 1].nodes.store(h.nodes, std::memory_order_relaxed);
        std::lock_guard<std::mutex> hold(pool->lock);
        if (--pool->running == 0) pool->parked.notify_one();
    }
}

static void pool_close(HelperPool *pool) {
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->closing = true;
    }
    pool->wake.notify_all();
    for (int i = 0; i < pool->count; i++) {
        pool->slots[i].thread.join();
        worker_destroy(pool->slots[i].worker);
    }
    delete pool;
}

int worker_set_threads(Worker &w, int count) {
    if (count < 1) count = 1;
    if (count > MAX_THREADS) count = MAX_THREADS;
    int helpers = count - 1;
    if ((w.helpers ? w.helpers->count : 0) == helpers) return count;
    if (w.helpers) pool_close(w.helpers);
    w.helpers = nullptr;
    if (helpers == 0) return 1;
    HelperPool *pool = new (std::nothrow) HelperPool;
    if (!pool) return 1;
    pool->count = 0;
    pool->search_number = 0;
    pool->searching = 0;
    pool->running = 0;
    pool->closing = false;
    for (int i = 0; i < helpers; i++) {
        HelperSlot &slot = pool->slots[i];
        slot.worker = worker_create();
        slot.worker->helper_number = i + 1;
        slot.worker->helper_stop = &pool->stop;
        slot.worker->helper_nodes = &slot.nodes;
        // The library reports a thread it cannot start by throwing; the
        // helpers started so far are all the pool gets.
        try {
            slot.thread = std::thread(helper_thread, pool, i + 1);
        } catch (const std::system_error &) {
            worker_destroy(slot.worker);
            break;
        }
        pool->count = i + 1;
    }
    if (pool->count == 0) {
        delete pool;
        return 1;
    }
    w.helpers = pool;
    return pool->count + 1;
}

void helpers_start(Worker &w, int count) {
    HelperPool *pool = w.helpers;
    if (!pool || count <= 0) {
        w.helpers_searching = 0;
        return;
    }
    if (count > pool->count) count = pool->count;
    HelperRoot &root = pool->root;
    // The helpers are parked: the root is theirs to read only after the
    // wake-up below.
    root.pos = w.pos;
    root.table = w.table;
    root.limits = w.limits;
    root.move_count = w.move_stack.list_start[1] - w.move_stack.list_start[0];
    memcpy(root.root_moves, w.root_moves, sizeof(RootMoveRecord) * size_t(root.move_count));
    for (int i = 0; i < count; i++) pool->slots[i].nodes.store(0, std::memory_order_relaxed);
    pool->stop.store(false, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->searching = count;
        pool->running = count;
        pool->search_number++;
    }
    pool->wake.notify_all();
    w.helpers_searching = count;
}

void helpers_stop(Worker &w) {
    HelperPool *pool = w.helpers;
    int count = w.helpers_searching;
    w.helper_nodes_done = 0;
    if (!pool || count == 0) return;
    pool->stop.store(true, std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> hold(pool->lock);
        pool->parked.wait(hold, [&] { return pool->running == 0; });
        pool->searching = 0;
    }
    uint64_t sum = 0;
    for (int i = 0; i < count; i++) sum += pool->slots[i].nodes.load(std::memory_order_relaxed);
    w.helper_nodes_done = sum;
    w.helpers_searching = 0;
}

uint64_t helpers_nodes_now(const Worker &w) {
    uint64_t sum = 0;
    for (int i = 0; i < w.helpers_searching; i++) sum += w.helpers->slots[i].nodes.load(std::memory_order_relaxed);
    return sum;
}

#endif
