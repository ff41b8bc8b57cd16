// The transposition table: one direct-mapped array per side to move, since the
// position key leaves the side out. Each search has a generation of its own,
// stamped in the entries it stores: an entry of an earlier search reads as
// empty, so that every search starts from an empty table without clearing it.
// Every thread's search probes and stores without a lock: each word of an
// entry is read and written whole, and the key is kept XORed with the data
// words, so that a torn entry fails its check (search_internal.h).
#include "search/search_internal.h"

#include <cstdlib>
#include <cstring>

// 0 is never a search's generation: the stamp of a cleared entry.
TTable engine_table = {{nullptr, nullptr}, TT_ENTRIES - 1, 1};

static_assert(sizeof(TTEntry) == 24, "a table entry takes 24 bytes");

static size_t tt_block_bytes(const TTable &t) { return (size_t(t.mask) + 1) * sizeof(TTEntry); }

void tt_allocate() {
    for (int colour = WHITE; colour <= BLACK; colour++) {
        if (engine_table.entries[colour]) continue;
        engine_table.entries[colour] = static_cast<TTEntry *>(calloc(size_t(engine_table.mask) + 1, sizeof(TTEntry)));
        ensure(engine_table.entries[colour] != nullptr);
    }
}

// The entries of one side's table for a size in megabytes (both sides
// together): the largest power of two that fits, at least TT_ENTRIES_MIN.
constexpr uint64_t TT_ENTRIES_MIN = 1024;
static uint64_t tt_entries_for(int megabytes) {
    uint64_t fit = (uint64_t(megabytes) << 20) / (2 * sizeof(TTEntry));
    uint64_t entries = TT_ENTRIES_MIN;
    while (entries * 2 <= fit) entries *= 2;
    return entries;
}

bool tt_resize(int megabytes) {
    if (megabytes < TT_MEGABYTES_MIN || megabytes > TT_MEGABYTES_MAX) return false;
    TTable &t = engine_table;
    uint64_t entries = tt_entries_for(megabytes);
    if (entries == uint64_t(t.mask) + 1 && t.entries[WHITE] && t.entries[BLACK]) return true;
    TTEntry *made[2];
    for (int colour = WHITE; colour <= BLACK; colour++) made[colour] = static_cast<TTEntry *>(calloc(entries, sizeof(TTEntry)));
    if (!made[WHITE] || !made[BLACK]) {
        free(made[WHITE]);
        free(made[BLACK]);
        return false;
    }
    for (int colour = WHITE; colour <= BLACK; colour++) {
        free(t.entries[colour]);
        t.entries[colour] = made[colour];
    }
    t.mask = uint32_t(entries - 1);
    return true;
}

static void tt_clear_table(TTable &t) {
    for (int colour = WHITE; colour <= BLACK; colour++) memset(t.entries[colour], 0, tt_block_bytes(t));
}

void tt_clear() { tt_clear_table(engine_table); }

TTable *tt_create(int megabytes) {
    uint64_t entries = tt_entries_for(megabytes);
    TTable *t = static_cast<TTable *>(calloc(1, sizeof(TTable)));
    if (!t) return nullptr;
    for (int colour = WHITE; colour <= BLACK; colour++) t->entries[colour] = static_cast<TTEntry *>(calloc(entries, sizeof(TTEntry)));
    t->mask = uint32_t(entries - 1);
    t->generation = 1;
    if (!t->entries[WHITE] || !t->entries[BLACK]) {
        tt_destroy(t);
        return nullptr;
    }
    return t;
}

void tt_destroy(TTable *t) {
    if (!t) return;
    free(t->entries[WHITE]);
    free(t->entries[BLACK]);
    free(t);
}

void tt_new_search(TTable &t) {
    // After four billion searches the stamps would come round again.
    if (++t.generation == 0) {
        tt_clear_table(t);
        t.generation = 1;
    }
}

static inline TTEntry *tt_slot(const TTable &t, const Position &pos) { return &t.entries[pos.side][uint32_t(pos.hash) & t.mask]; }

// One word of an entry, whole: relaxed atomic operations, plain loads and
// stores on the 64-bit targets.
static inline uint64_t load_word(const uint64_t *word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
static inline void store_word(uint64_t *word, uint64_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

static inline TTRecord decode(uint64_t check, uint64_t data, uint64_t info) {
    TTRecord r;
    r.key = check ^ data ^ info;
    r.score = int32_t(uint32_t(data));
    r.move = Move(data >> 32);
    r.generation = uint32_t(info);
    r.depth = int16_t(uint16_t(info >> 32));
    r.bound = int((info >> 48) & 0xff);
    return r;
}

TTRecord tt_read(const TTEntry &e) { return decode(load_word(&e.check), load_word(&e.data), load_word(&e.info)); }

bool tt_probe(const TTable &t, const Position &pos, int alpha, int beta, int depth, int *score, Move *move) {
    const TTRecord e = tt_read(*tt_slot(t, pos));
    if (e.key != pos.hash || e.generation != t.generation) return false;
    // The move helps ordering even when the entry is too shallow to decide the node.
    *move = e.move;
    if (depth > e.depth) return false;
    bool usable;
    switch (e.bound) {
    case TT_BOUND_UPPER: usable = e.score <= alpha; break;
    case TT_BOUND_EXACT: usable = true; break;
    case TT_BOUND_LOWER: usable = e.score >= beta; break;
    default: usable = false; break;
    }
    if (!usable) return false;
    *score = e.score;
    return true;
}

void tt_store(TTable &t, const Position &pos, int score, int beta, int depth, Move move) {
    TTEntry *e = tt_slot(t, pos);
    int bound = move == 0 ? TT_BOUND_UPPER : score < beta ? TT_BOUND_EXACT : TT_BOUND_LOWER;
    // Priority depth + 2 x bound: an exact entry is worth two plies more than a
    // lower bound, which is worth two more than an upper bound. An entry of an
    // earlier search is empty. Only the info word decides; it may belong to
    // another position (as with one thread) or to a store under way.
    const TTRecord old = decode(0, 0, load_word(&e->info));
    if (old.generation == t.generation && old.bound != 0 && old.depth + 2 * old.bound > depth + 2 * bound) return;
    uint64_t data = uint64_t(uint32_t(score)) | uint64_t(move) << 32;
    uint64_t info = uint64_t(t.generation) | uint64_t(uint16_t(int16_t(depth))) << 32 | uint64_t(bound) << 48;
    store_word(&e->data, data);
    store_word(&e->info, info);
    store_word(&e->check, pos.hash ^ data ^ info);
}

constexpr uint32_t HASHFULL_SAMPLE = 500;   // entries of each side's table

int tt_hashfull(const TTable &t) {
    int used = 0;
    uint32_t sample = t.mask < HASHFULL_SAMPLE ? t.mask + 1 : HASHFULL_SAMPLE;
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (uint32_t i = 0; i < sample; i++) {
            const TTRecord e = decode(0, 0, load_word(&t.entries[colour][i].info));
            used += e.bound != 0 && e.generation == t.generation;
        }
    return int(uint32_t(used) * 1000 / (2 * sample));
}
