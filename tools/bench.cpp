// pelgrin-bench: searches a fixed list of positions to a fixed iteration
// depth, with book, learning and thinking output off and no time limit, and
// prints the best move, score and nodes of each, then the total node count and
// the speed. The total node count is the search's signature: --check FILE
// compares it with the "depth D" and "nodes N" lines of FILE. --threads N
// searches with N threads (the main search and N - 1 helpers): the nodes
// then vary from run to run, and only one thread has a signature.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "engine/engine.h"
#include "search/search.h"
#include "platform/platform.h"
#include "search/search.h"

constexpr int DEFAULT_DEPTH = 6;
constexpr uint32_t BENCH_SEED = 12345;

// Beyond the ten test positions: the start, two middlegames and three endgames.
static const char *const extra_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 b - - 0 10",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "8/5pk1/6p1/8/3R4/6P1/5PK1/r7 w - - 0 40",
    "6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1",
};

struct BenchTotals {
    uint64_t nodes;
    double seconds;
};

static int bench_threads = 1;

static void bench_position(int number, const char *fen, int depth, BenchTotals *totals) {
    new_game(game);
    if (!read_fen(game, fen)) {
        printf("%2d  FEN refused: %s\n", number, fen);
        exit(2);
    }
    // No time limit: the depth alone ends the search.
    SearchLimits limits;
    limits.depth = depth;
    limits.book = false;
    limits.learning = false;
    limits.output = THINKING_OFF;
    limits.threads = bench_threads;
    clock_set_unlimited(limits.clock);
    platform_srand(BENCH_SEED);

    RootMoveRecord result;
    auto start = std::chrono::steady_clock::now();
    Worker &worker = engine_worker();
    bool found = think(worker, game, limits, &result);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[8] = "none";
    if (found) move_text(result.move, text);
    uint64_t nodes = worker_nodes(worker);
    printf("%2d  %-6s %8d %12llu\n", number, text, found ? result.score : 0, (unsigned long long)nodes);
    totals->nodes += nodes;
    totals->seconds += seconds;
}

static BenchTotals bench_run(int depth) {
    BenchTotals totals = {0, 0.0};
    int number = 1;
    for (int i = 0; i < 10; i++) bench_position(number++, deb_positions[i], depth, &totals);
    printf("test positions: %llu nodes, %.0f nodes per second\n", (unsigned long long)totals.nodes,
           totals.seconds > 0 ? totals.nodes / totals.seconds : 0.0);
    for (const char *fen : extra_positions) bench_position(number++, fen, depth, &totals);
    printf("depth %d\nnodes %llu\n", depth, (unsigned long long)totals.nodes);
    printf("threads %d\n", bench_threads);
    printf("time %.3f s\nnps %.0f\n", totals.seconds, totals.seconds > 0 ? totals.nodes / totals.seconds : 0.0);
    return totals;
}

// Reads the "depth D" and "nodes N" lines of a signature file.
static bool read_signature(const char *path, int *depth, unsigned long long *node_count) {
    FILE *file = fopen(path, "r");
    if (!file) return false;
    char line[256];
    bool have_depth = false, have_nodes = false;
    while (fgets(line, sizeof line, file)) {
        if (sscanf(line, "depth %d", depth) == 1) have_depth = true;
        if (sscanf(line, "nodes %llu", node_count) == 1) have_nodes = true;
    }
    fclose(file);
    return have_depth && have_nodes && *depth >= 2 && *depth <= MAX_ITERATION_DEPTH;
}

int main(int argc, char **argv) {
    int depth = DEFAULT_DEPTH;
    const char *check_path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
            depth = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
            check_path = argv[++i];
        } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            bench_threads = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: pelgrin-bench [--depth N] [--check FILE] [--threads N]\n");
            return 2;
        }
    }
    unsigned long long expected = 0;
    if (check_path && !read_signature(check_path, &depth, &expected)) {
        fprintf(stderr, "cannot read depth and nodes from %s\n", check_path);
        return 2;
    }
    if (depth < 2 || depth > MAX_ITERATION_DEPTH) {
        fprintf(stderr, "depth must lie between 2 and %d\n", MAX_ITERATION_DEPTH);
        return 2;
    }

    if (bench_threads < 1 || bench_threads > MAX_THREADS || (check_path && bench_threads != 1)) {
        fprintf(stderr, "threads must lie between 1 and %d, and be 1 with --check\n", MAX_THREADS);
        return 2;
    }
    init_engine();
    if (worker_set_threads(engine_worker(), bench_threads) != bench_threads) {
        fprintf(stderr, "cannot start %d threads\n", bench_threads);
        return 2;
    }
    BenchTotals totals = bench_run(depth);
    if (!check_path) return 0;
    if (totals.nodes != expected) {
        printf("signature mismatch: expected %llu nodes at depth %d, got %llu\n", expected, depth,
               (unsigned long long)totals.nodes);
        return 1;
    }
    printf("signature matches\n");
    return 0;
}
