// The transposition table: one direct-mapped array per side to move, since the
// position key leaves the side out. Lives for one search only.
#include "search/search_internal.h"

#include <cstdlib>
#include <cstring>

TTEntry *tt_table[2];

static_assert(sizeof(TTEntry) == 24, "a table entry takes 24 bytes");
constexpr uint32_t TT_SLOT_MASK = TT_ENTRIES - 1;
constexpr size_t TT_BLOCK_BYTES = size_t(TT_ENTRIES) * sizeof(TTEntry);   // 12 MB

void tt_allocate() {
    for (int colour = WHITE; colour <= BLACK; colour++) {
        if (tt_table[colour]) continue;
        tt_table[colour] = static_cast<TTEntry *>(malloc(TT_BLOCK_BYTES));
        ensure(tt_table[colour] != nullptr);
    }
}

void tt_clear() {
    for (int colour = WHITE; colour <= BLACK; colour++) memset(tt_table[colour], 0, TT_BLOCK_BYTES);
}

static inline TTEntry *tt_slot(const Position &pos) { return &tt_table[pos.side][uint32_t(pos.hash) & TT_SLOT_MASK]; }

bool tt_probe(const Position &pos, int alpha, int beta, int depth, int *score, Move *move) {
    const TTEntry *e = tt_slot(pos);
    if (e->key != pos.hash) return false;
    // The move helps ordering even when the entry is too shallow to decide the node.
    *move = e->move;
    if (depth > e->depth) return false;
    bool usable;
    switch (e->bound) {
    case TT_BOUND_UPPER: usable = e->score <= alpha; break;
    case TT_BOUND_EXACT: usable = true; break;
    case TT_BOUND_LOWER: usable = e->score >= beta; break;
    default: usable = false; break;
    }
    if (!usable) return false;
    *score = e->score;
    return true;
}

void tt_store(const Position &pos, int score, int beta, int depth, Move move) {
    TTEntry *e = tt_slot(pos);
    int bound = move == 0 ? TT_BOUND_UPPER : score < beta ? TT_BOUND_EXACT : TT_BOUND_LOWER;
    // Priority depth + 2 x bound: an exact entry is worth two plies more than a
    // lower bound, which is worth two more than an upper bound.
    if (e->bound != 0 && e->depth + 2 * e->bound > depth + 2 * bound) return;
    e->key = pos.hash;
    e->score = score;
    e->bound = bound;
    e->depth = depth;
    e->move = move;
}

constexpr int HASHFULL_SAMPLE = 500;   // entries of each side's table

int tt_hashfull() {
    int used = 0;
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (int i = 0; i < HASHFULL_SAMPLE; i++) used += tt_table[colour][i].bound != 0;
    return used * 1000 / (2 * HASHFULL_SAMPLE);
}
