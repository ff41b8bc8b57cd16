// The evaluation cache: the full scores of recently evaluated positions. A
// position comes back often within one search (transpositions, the pruning
// tests and the quiescence stand pat of the same node), and the full
// evaluation is by far the dearest step of a node.
//
// The key covers everything the full evaluation reads: the pieces by slot,
// type and square (the slot order matters, since the rook's endgame bonus
// truncates the running sum of the pieces walked before it), the castling
// rights and whether each colour has castled; make and unmake keep the part
// of the pieces in the Position (eval_key). The piece-square tables are the
// remaining input; every prepare_evaluation starts a new generation, and
// entries of older generations never answer. The score is kept from white's
// side, so both sides to move share an entry.
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

struct EvalCacheEntry {
    uint64_t key;
    int32_t white_score;
    uint32_t generation;   // 0: never written
};

constexpr int EVAL_CACHE_ENTRIES = 1 << 17;   // 16 bytes each: 2 MB
constexpr uint64_t EVAL_CACHE_INDEX_MASK = EVAL_CACHE_ENTRIES - 1;


// The pawn table lives in the same block, after the cache, so that freeing
// the cache frees both. A zeroed entry describes the placement without pawns
// correctly, so the table needs no clearing.
constexpr size_t PAWN_TABLE_ENTRIES = size_t(1) << PAWN_TABLE_BITS;

void eval_cache_allocate(EvalState &ev) {
    if (ev.cache) return;
    const size_t cache_bytes = EVAL_CACHE_ENTRIES * sizeof(EvalCacheEntry);
    char *block = static_cast<char *>(calloc(1, cache_bytes + PAWN_TABLE_ENTRIES * sizeof(PawnEntry)));
    ensure(block != nullptr);
    ev.cache = reinterpret_cast<EvalCacheEntry *>(block);
    ev.pawn_table = reinterpret_cast<PawnEntry *>(block + cache_bytes);
    ev.cache_generation = 1;
}

void eval_cache_clear(EvalState &ev) {
    if (++ev.cache_generation != 0) return;
    // After 2^32 - 1 generations the counter wraps: forget everything instead.
    for (int i = 0; i < EVAL_CACHE_ENTRIES; i++) ev.cache[i].generation = 0;
    ev.cache_generation = 1;
}

uint64_t eval_cache_key(const Position &pos) {
    int castled = (pos.castlings_made[WHITE] != 0) << 4 | (pos.castlings_made[BLACK] != 0) << 5;
    return pos.eval_key ^ eval_keys.castling_state[(pos.castling & 15) | castled];
}

bool eval_cache_probe(const EvalState &ev, uint64_t key, int *white_score) {
    const EvalCacheEntry &entry = ev.cache[key & EVAL_CACHE_INDEX_MASK];
    if (entry.key != key || entry.generation != ev.cache_generation) return false;
    *white_score = entry.white_score;
    return true;
}

void eval_cache_store(EvalState &ev, uint64_t key, int white_score) {
    EvalCacheEntry &entry = ev.cache[key & EVAL_CACHE_INDEX_MASK];
    entry.key = key;
    entry.white_score = white_score;
    entry.generation = ev.cache_generation;
}
