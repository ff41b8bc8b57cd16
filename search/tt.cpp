// The transposition table, in one of two layouts (search_internal.h):
// - direct (the xboard engine and the benchmark): one direct-mapped array per
//   side to move, since the position key leaves the side out. Each search has
//   a generation of its own, stamped in the entries it stores: an entry of an
//   earlier search reads as empty, so that every search starts from an empty
//   table without clearing it.
// - kept (pelgrin-uci and the page): buckets kept from search to search,
//   below.
// Every thread's search probes and stores without a lock: each word of an
// entry is read and written whole, and the key is kept XORed with the data
// words, so that a torn entry fails its check.
#include "platform/platform.h"
#include "search/search_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// 0 is never a search's generation: the stamp of a cleared entry.
TTable engine_table = {{nullptr, nullptr}, TT_ENTRIES - 1, 1, false, nullptr, 0, 0, 0, false};

static_assert(sizeof(TTEntry) == 24, "a table entry takes 24 bytes");

// One word of an entry, whole: relaxed atomic operations, plain loads and
// stores on the 64-bit targets.
static inline uint64_t load_word(const uint64_t *word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
static inline void store_word(uint64_t *word, uint64_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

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

static bool direct_resize(TTable &t, int megabytes) {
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

static void direct_clear(TTable &t) {
    for (int colour = WHITE; colour <= BLACK; colour++) memset(t.entries[colour], 0, tt_block_bytes(t));
}

// A search's own direct table (a test's second search at once): the engine's
// layout, its own entries and generation.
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
    if (!t.kept && ++t.generation == 0) {
        direct_clear(t);
        t.generation = 1;
    }
    t.age = (t.age + 1) & 0xff;
    t.searched = true;
}

static inline TTEntry *tt_slot(const TTable &t, const Position &pos) { return &t.entries[pos.side][uint32_t(pos.hash) & t.mask]; }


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

// ---------------------------------------------------------------------------
// The kept table (pelgrin-uci and the page): one table for both sides, kept
// from search to search, so that analysis stepping back and forth, a repeated
// "go" and the next move of a game start from what the searches before found.
// Buckets of four 16-byte slots, one cache line each; a slot is two words
// (check = key XOR data), so a torn read fails its check as in the direct
// table. Each search has an age (8 bits, counted round): an entry of an
// earlier search still answers probes, but yields its place first.

static_assert(sizeof(TTSlot) == 16 && sizeof(TTBucket) == 64, "a bucket is four 16-byte slots, one cache line");

// The side to move is part of the key here (the direct table keeps one
// array per side instead).
constexpr uint64_t TT_BLACK_KEY = 0x9e3779b97f4a7c15ull;
static inline uint64_t kept_key(const Position &pos) { return pos.hash ^ (pos.side == BLACK ? TT_BLACK_KEY : 0); }

// The bucket of a key: the high half of the key scaled to the bucket count,
// so that any count of buckets (any size in megabytes) is used whole.
static inline TTBucket *kept_bucket(const TTable &t, uint64_t key) {
    return &t.buckets[uint32_t((uint64_t(uint32_t(key >> 32)) * t.bucket_count) >> 32)];
}

TTBucket *tt_kept_bucket(const TTable &t, const Position &pos) { return kept_bucket(t, kept_key(pos)); }

// The data word: move (20 bits: its low 15 and its 5 flag bits) | bound << 20
// | depth (8 bits, clamped) << 22 | age << 30 | score << 38 (26 bits, signed).
constexpr int TT_DEPTH_STORED_MAX = 127, TT_DEPTH_STORED_MIN = -128;
static inline uint64_t pack_data(int score, Move move, int depth, int bound, uint32_t age) {
    uint64_t m = (move & 0x7fffu) | (move >> 27) << 15;
    if (depth > TT_DEPTH_STORED_MAX) depth = TT_DEPTH_STORED_MAX;
    if (depth < TT_DEPTH_STORED_MIN) depth = TT_DEPTH_STORED_MIN;
    return m | uint64_t(bound) << 20 | uint64_t(uint8_t(int8_t(depth))) << 22 | uint64_t(age & 0xff) << 30 |
           uint64_t(int64_t(score)) << 38;
}
static inline Move data_move(uint64_t d) { return Move((d & 0x7fff) | ((d >> 15) & 0x1f) << 27); }
static inline int data_bound(uint64_t d) { return int((d >> 20) & 3); }
static inline int data_depth(uint64_t d) { return int8_t(uint8_t(d >> 22)); }
static inline uint32_t data_age(uint64_t d) { return uint32_t((d >> 30) & 0xff); }
static inline int data_score(uint64_t d) { return int(int64_t(d) >> 38); }
static inline uint64_t with_age(uint64_t d, uint32_t age) {
    return (d & ~(uint64_t(0xff) << 30)) | uint64_t(age & 0xff) << 30;
}

TTRecord tt_kept_read(const TTSlot &s) {
    uint64_t check = load_word(&s.check), data = load_word(&s.data);
    TTRecord r;
    r.key = check ^ data;
    r.score = data_score(data);
    r.move = data_move(data);
    r.generation = data_age(data);
    r.depth = data_depth(data);
    r.bound = data_bound(data);
    return r;
}

// Mate scores count from the root; the table keeps them from the node, so
// that an entry stays right for a search from another root (the next move,
// or a step back in analysis).
static inline int score_to_table(int score, int ply) {
    return score > SCORE_MATE_BOUND ? score + ply : score < -SCORE_MATE_BOUND ? score - ply : score;
}
static inline int score_from_table(int score, int ply) {
    return score > SCORE_MATE_BOUND ? score - ply : score < -SCORE_MATE_BOUND ? score + ply : score;
}

static bool kept_probe(const TTable &t, const Position &pos, int alpha, int beta, int depth, int *score, Move *move) {
    uint64_t key = kept_key(pos);
    TTSlot *slot = kept_bucket(t, key)->slot;
    for (int i = 0; i < TT_BUCKET_SLOTS; i++) {
        uint64_t check = load_word(&slot[i].check), data = load_word(&slot[i].data);
        if ((check ^ data) != key || data_bound(data) == 0) continue;
        // Found again by this search: it is this search's entry now.
        if (data_age(data) != t.age) {
            uint64_t fresh = with_age(data, t.age);
            store_word(&slot[i].data, fresh);
            store_word(&slot[i].check, key ^ fresh);
        }
        *move = data_move(data);
        if (depth > data_depth(data)) return false;
        int s = score_from_table(data_score(data), pos.ply);
        int bound = data_bound(data);
        if (!(bound == TT_BOUND_EXACT || (bound == TT_BOUND_UPPER && s <= alpha) ||
              (bound == TT_BOUND_LOWER && s >= beta)))
            return false;
        *score = s;
        return true;
    }
    return false;
}

// What a slot is worth keeping: its depth and bound, less 8 plies for every
// search since it was stored (or last found); an empty slot least of all.
constexpr int TT_AGE_WEIGHT = 8;
static inline int slot_worth(uint32_t age, uint64_t data) {
    if (data_bound(data) == 0) return INT32_MIN;
    return data_depth(data) + data_bound(data) - TT_AGE_WEIGHT * int((age - data_age(data)) & 0xff);
}

// The same position's entry is replaced unless it is this search's and
// deeper by more than this (and the new one is not exact).
constexpr int TT_SAME_KEY_MARGIN = 3;

static void kept_store(TTable &t, const Position &pos, int score, int beta, int depth, Move move) {
    uint64_t key = kept_key(pos);
    TTSlot *slot = kept_bucket(t, key)->slot;
    int bound = move == 0 ? TT_BOUND_UPPER : score < beta ? TT_BOUND_EXACT : TT_BOUND_LOWER;
    // The slot of the same key, else the one least worth keeping: a new
    // entry always finds a place.
    TTSlot *target = nullptr;
    int worst = INT32_MAX;
    for (int i = 0; i < TT_BUCKET_SLOTS; i++) {
        uint64_t check = load_word(&slot[i].check), data = load_word(&slot[i].data);
        if ((check ^ data) == key && data_bound(data) != 0) {
            if (bound != TT_BOUND_EXACT && data_age(data) == t.age &&
                data_depth(data) > depth + TT_SAME_KEY_MARGIN)
                return;
            if (move == 0) move = data_move(data);   // an upper bound keeps the move found before
            target = &slot[i];
            break;
        }
        int worth = slot_worth(t.age, data);
        if (worth < worst) {
            worst = worth;
            target = &slot[i];
        }
    }
    uint64_t data = pack_data(score_to_table(score, pos.ply), move, depth, bound, t.age);
    store_word(&target->data, data);
    store_word(&target->check, key ^ data);
}

// The largest table the machine holds: half its memory (the rest is the
// system's, the interface's and other engines'), within what a 32-bit
// address space or the page's module can give one block.
int tt_megabytes_max() {
    uint64_t limit = TT_MEGABYTES_MAX;
    if (sizeof(void *) < 8) limit = TT_MEGABYTES_MAX_32BIT;
    uint64_t memory = platform_memory_bytes() >> 20;
    if (memory > 0 && memory / 2 < limit) limit = memory / 2;
    if (limit < TT_MEGABYTES_MIN) limit = TT_MEGABYTES_MIN;
    return int(limit);
}

// A new zeroed table of megabytes (an empty slot is all zero), the old one
// freed only once the new one is there.
static bool kept_allocate(TTable &t, int megabytes) {
    uint32_t count = uint32_t((uint64_t(megabytes) << 20) / sizeof(TTBucket));
    // The platform's block starts on a page, so on a cache line.
    void *block = platform_table_allocate(size_t(count) * sizeof(TTBucket));
    if (!block) return false;
    platform_table_free(t.buckets, size_t(t.bucket_count) * sizeof(TTBucket));
    t.buckets = static_cast<TTBucket *>(block);
    t.bucket_count = count;
    t.kept_megabytes = megabytes;
    return true;
}

bool tt_keep_between_searches(int megabytes) {
    TTable &t = engine_table;
    if (!kept_allocate(t, megabytes)) return false;
    // The direct tables are not used again.
    for (int colour = WHITE; colour <= BLACK; colour++) {
        free(t.entries[colour]);
        t.entries[colour] = nullptr;
    }
    t.kept = true;
    return true;
}

int tt_megabytes() {
    const TTable &t = engine_table;
    return t.kept ? t.kept_megabytes : int(((uint64_t(t.mask) + 1) * 2 * sizeof(TTEntry)) >> 20);
}

constexpr uint32_t HASHFULL_KEPT_BUCKETS = 250;   // 1000 slots

static int kept_hashfull(const TTable &t) {
    uint32_t buckets = t.bucket_count < HASHFULL_KEPT_BUCKETS ? t.bucket_count : HASHFULL_KEPT_BUCKETS;
    uint32_t used = 0;
    for (uint32_t b = 0; b < buckets; b++)
        for (int i = 0; i < TT_BUCKET_SLOTS; i++) {
            uint64_t data = load_word(&t.buckets[b].slot[i].data);
            used += data_bound(data) != 0 && data_age(data) == t.age;
        }
    return int(used * 1000 / (buckets * TT_BUCKET_SLOTS));
}

bool tt_probe(const TTable &t, const Position &pos, int alpha, int beta, int depth, int *score, Move *move) {
    if (t.kept) return kept_probe(t, pos, alpha, beta, depth, score, move);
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
    if (t.kept) {
        kept_store(t, pos, score, beta, depth, move);
        return;
    }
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
    if (t.kept) return kept_hashfull(t);
    int used = 0;
    uint32_t sample = t.mask < HASHFULL_SAMPLE ? t.mask + 1 : HASHFULL_SAMPLE;
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (uint32_t i = 0; i < sample; i++) {
            const TTRecord e = decode(0, 0, load_word(&t.entries[colour][i].info));
            used += e.bound != 0 && e.generation == t.generation;
        }
    return int(uint32_t(used) * 1000 / (2 * sample));
}

// A size out of range, or one the machine cannot hold, keeps the table as it
// was; any size taken starts empty.
TTResize tt_resize(int megabytes) {
    TTable &t = engine_table;
    if (megabytes < TT_MEGABYTES_MIN || megabytes > tt_megabytes_max()) return TT_RESIZE_BEYOND_MEMORY;
    // A new kept block is empty already (its pages are zeroed as they are
    // first touched); the direct table may be the same one.
    if (t.kept) {
        if (!kept_allocate(t, megabytes)) return TT_RESIZE_NOT_ALLOCATED;
        t.searched = false;
    } else {
        if (!direct_resize(t, megabytes)) return TT_RESIZE_NOT_ALLOCATED;
        direct_clear(t);
    }
    return TT_RESIZE_DONE;
}

void tt_clear() {
    TTable &t = engine_table;
    if (t.kept) memset(t.buckets, 0, size_t(t.bucket_count) * sizeof(TTBucket));
    else direct_clear(t);
    t.searched = false;
}

void tt_clear_searched() {
    if (engine_table.searched) tt_clear();
}
