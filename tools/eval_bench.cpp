// Evaluation micro-benchmark: full evaluations, lazy cut-offs and answers from
// the evaluation cache per second over a fixed set of positions (the ten test
// positions and a few more).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "engine/engine.h"
#include "search/search.h"
#include "eval/eval.h"

namespace {

const char *const extra_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
    "6k1/5ppp/8/8/8/8/r4PPP/3R2K1 w - - 0 1",
    "8/5k2/8/2P5/8/8/1p3K2/8 w - - 0 1",
};

constexpr int POSITION_COUNT = 10 + sizeof extra_positions / sizeof extra_positions[0];

// Only the board part of the Position is swapped in per evaluation; the game
// line that follows it is never read by the evaluation.
constexpr size_t BOARD_BYTES = offsetof(Position, game_ply);

// Evaluations per board copy, so that the copy does not hide the cost of a lazy cut-off.
constexpr int REPEATS = 16;

unsigned char boards[POSITION_COUNT][BOARD_BYTES];
static EvalState eval_tables;

void bench_setup() {
    static bool done = false;
    if (done) return;
    init_engine();
    for (int i = 0; i < POSITION_COUNT; i++) {
        const char *fen = i < 10 ? deb_positions[i] : extra_positions[i - 10];
        if (!read_fen(game, fen)) std::abort();
        std::memcpy(boards[i], &game, BOARD_BYTES);
    }
    // One set of tables for all positions: the tables change only the values.
    new_game(game);
    prepare_evaluation(game, eval_tables);
    done = true;
}

enum BenchKind { BENCH_FULL, BENCH_LAZY, BENCH_CACHED };

void run(benchmark::State &state, BenchKind kind) {
    bench_setup();
    int material_gap[POSITION_COUNT];
    for (int i = 0; i < POSITION_COUNT; i++) {
        std::memcpy(&game, boards[i], BOARD_BYTES);
        material_gap[i] = game.material[game.side] - game.material[game.opponent];
    }
    for (auto _ : state) {
        for (int i = 0; i < POSITION_COUNT; i++) {
            std::memcpy(&game, boards[i], BOARD_BYTES);
            int d = material_gap[i];
            bool lazy = kind == BENCH_LAZY;
            int alpha = lazy ? d + 2000 : -1000000, beta = lazy ? d + 2001 : 1000000;
            for (int r = 0; r < REPEATS; r++)
                benchmark::DoNotOptimize(kind == BENCH_CACHED ? evaluate(game, eval_tables, alpha, beta)
                                                              : evaluate_without_cache(game, eval_tables, alpha, beta));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * POSITION_COUNT * REPEATS);
}

void BM_EvaluateFull(benchmark::State &state) { run(state, BENCH_FULL); }
void BM_EvaluateLazy(benchmark::State &state) { run(state, BENCH_LAZY); }
void BM_EvaluateCached(benchmark::State &state) { run(state, BENCH_CACHED); }

// The board copy alone, to read the two figures above against.
void BM_BoardCopy(benchmark::State &state) {
    bench_setup();
    for (auto _ : state) {
        for (int i = 0; i < POSITION_COUNT; i++) {
            std::memcpy(&game, boards[i], BOARD_BYTES);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * POSITION_COUNT);
}

BENCHMARK(BM_EvaluateFull);
BENCHMARK(BM_EvaluateLazy);
BENCHMARK(BM_EvaluateCached);
BENCHMARK(BM_BoardCopy);

}  // namespace

BENCHMARK_MAIN();
