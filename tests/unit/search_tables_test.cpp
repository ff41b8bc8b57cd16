// The transposition table's bounds and replacement rule, and the RootTree's
// move-to-front lists.
#include <atomic>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "support/engine_fixture.h"
#include "search/search_internal.h"

namespace {

const char *const KIWI = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char *const KIWI_BLACK = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1";
constexpr Move SOME_MOVE = 0x1234, OTHER_MOVE = 0x0777;

class TranspositionTableTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        set_position(KIWI);
        tt_clear();
    }
};

TEST_F(TranspositionTableTest, EmptyTableHasNoEntryAndKeepsTheOutMove) {
    int score = 77;
    Move move = OTHER_MOVE;
    EXPECT_EQ(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 0, &score, &move), 0);
    EXPECT_EQ(score, 77);
    EXPECT_EQ(move, OTHER_MOVE);
}

// Entries stored with (score, beta, depth 4, move), probed with (alpha, beta, depth).
struct ProbeCase {
    const char *name;
    int stored_score, store_beta;
    Move stored_move;
    int alpha, beta, depth;
    int usable;
};

const ProbeCase probe_cases[] = {
    {"upper bound at alpha", 50, 51, 0, 50, 51, 4, 1},
    {"upper bound above alpha", 50, 51, 0, 49, 50, 4, 0},
    {"lower bound at beta", 60, 60, SOME_MOVE, 59, 60, 4, 1},
    {"lower bound below beta", 60, 60, SOME_MOVE, 60, 61, 4, 0},
    {"exact anywhere", 70, 100, SOME_MOVE, 200, 201, 3, 1},
    {"exact too shallow", 70, 100, SOME_MOVE, 200, 201, 5, 0},
};

TEST_F(TranspositionTableTest, BoundsDecideWhetherAnEntryIsUsable) {
    for (const ProbeCase &c : probe_cases) {
        tt_clear();
        tt_store(engine_table, game, c.stored_score, c.store_beta, 4, c.stored_move);
        int score = -1;
        Move move = OTHER_MOVE;
        EXPECT_EQ(tt_probe(engine_table, game, c.alpha, c.beta, c.depth, &score, &move), c.usable) << c.name;
        EXPECT_EQ(score, c.usable ? c.stored_score : -1) << c.name;
        // The move comes back whenever the key matches, usable or not.
        EXPECT_EQ(move, c.stored_move) << c.name;
    }
}

// An entry (depth, bound) followed by a store of another (depth, bound).
struct ReplacementCase {
    int old_depth, old_bound;
    int new_depth, new_bound;
    bool replaced;
};

const ReplacementCase replacement_cases[] = {
    {5, TT_BOUND_EXACT, 8, TT_BOUND_UPPER, false},   // 5 + 6 > 8 + 2
    {5, TT_BOUND_EXACT, 9, TT_BOUND_UPPER, true},    // equal priority replaces
    {5, TT_BOUND_LOWER, 5, TT_BOUND_UPPER, false},
    {5, TT_BOUND_UPPER, 5, TT_BOUND_LOWER, true},
    {5, TT_BOUND_LOWER, 4, TT_BOUND_EXACT, true},
};

// Stores an entry of the given bound kind: a move and a score against beta select it.
void store_bound(int score, int depth, int bound, Move move) {
    if (bound == TT_BOUND_UPPER) tt_store(engine_table, game, score, score + 1, depth, 0);
    else if (bound == TT_BOUND_LOWER) tt_store(engine_table, game, score, score, depth, move);
    else tt_store(engine_table, game, score, score + 1000, depth, move);
}

TEST_F(TranspositionTableTest, ReplacementFollowsDepthPlusTwiceTheBound) {
    for (const ReplacementCase &c : replacement_cases) {
        tt_clear();
        store_bound(111, c.old_depth, c.old_bound, SOME_MOVE);
        store_bound(222, c.new_depth, c.new_bound, OTHER_MOVE);
        const TTRecord e = tt_read(engine_table.entries[game.side][uint32_t(game.hash) & engine_table.mask]);
        int expected_score = c.replaced ? 222 : 111;
        EXPECT_EQ(e.score, expected_score) << c.old_depth << "/" << c.old_bound << " then " << c.new_depth << "/"
                                            << c.new_bound;
        EXPECT_EQ(e.bound, c.replaced ? c.new_bound : c.old_bound);
        EXPECT_EQ(e.depth, c.replaced ? c.new_depth : c.old_depth);
    }
}

TEST_F(TranspositionTableTest, SidesToMoveHaveSeparateTables) {
    tt_store(engine_table, game, 300, 400, 6, SOME_MOVE);
    uint64_t white_key = game.hash;
    set_position(KIWI_BLACK);
    ASSERT_EQ(game.hash, white_key);   // the key leaves the side to move out
    int score = 0;
    Move move = 0;
    EXPECT_EQ(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 1, &score, &move), 0);
    EXPECT_EQ(move, 0u);
    tt_store(engine_table, game, -300, 400, 6, OTHER_MOVE);
    set_position(KIWI);
    EXPECT_EQ(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 1, &score, &move), 1);
    EXPECT_EQ(score, 300);
    EXPECT_EQ(move, SOME_MOVE);
}

TEST_F(TranspositionTableTest, AnotherPositionInTheSameSlotIsReplacedByTheSameRule) {
    tt_store(engine_table, game, 10, 20, 3, SOME_MOVE);
    // Same slot, different key: the stored entry must not answer for it.
    TTEntry &e = engine_table.entries[game.side][uint32_t(game.hash) & engine_table.mask];
    e.check ^= uint64_t(1) << 40;
    int score = 0;
    Move move = 0;
    EXPECT_EQ(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 0, &score, &move), 0);
    EXPECT_EQ(move, 0u);
    tt_store(engine_table, game, 30, 20, 3, OTHER_MOVE);   // a lower bound (3 + 4) does not displace an exact entry (3 + 6)
    EXPECT_NE(tt_read(e).key, game.hash);
    tt_store(engine_table, game, 30, 40, 3, OTHER_MOVE);   // exact of equal priority replaces
    EXPECT_EQ(tt_read(e).key, game.hash);
    EXPECT_EQ(tt_read(e).move, OTHER_MOVE);
}

// A new search starts from an empty table without clearing it: the entries
// of the search before read as empty for the probe and give way to any store.
TEST_F(TranspositionTableTest, EntriesOfAnEarlierSearchReadAsEmpty) {
    tt_store(engine_table, game, 500, 1000, 20, SOME_MOVE);   // exact and deep
    int score = 0;
    Move move = 0;
    ASSERT_EQ(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 1, &score, &move), 1);
    tt_new_search(engine_table);
    move = OTHER_MOVE;
    EXPECT_EQ(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 1, &score, &move), 0);
    EXPECT_EQ(move, OTHER_MOVE);   // not even the move comes back
    EXPECT_EQ(tt_hashfull(engine_table), 0);
    tt_store(engine_table, game, 40, 41, 1, 0);   // a shallow upper bound replaces the old exact entry
    EXPECT_EQ(tt_probe(engine_table, game, 40, 41, 1, &score, &move), 1);
    EXPECT_EQ(score, 40);
}

// An entry whose words come from two stores (a read torn by another
// thread's store, or a store torn by another's) answers for neither
// position: every mixture of the words of two entries of one slot fails the
// key check.
TEST_F(TranspositionTableTest, AnEntryOfTwoStoresAnswersForNeither) {
    Position first = game, second = game;
    second.hash = first.hash + uint64_t(engine_table.mask) + 1;   // the same slot, another key
    TTEntry &slot = engine_table.entries[game.side][uint32_t(game.hash) & engine_table.mask];
    tt_store(engine_table, first, 300, 400, 6, SOME_MOVE);
    const TTEntry a = slot;
    tt_clear();
    tt_store(engine_table, second, -250, -100, 9, OTHER_MOVE);
    const TTEntry b = slot;
    // Which word comes from the second store: check, data, info.
    const bool from_second[][3] = {{true, false, false}, {false, true, false}, {false, false, true},
                                   {true, true, false},  {true, false, true},  {false, true, true}};
    for (const auto &mix : from_second) {
        slot.check = mix[0] ? b.check : a.check;
        slot.data = mix[1] ? b.data : a.data;
        slot.info = mix[2] ? b.info : a.info;
        for (const Position *pos : {&first, &second}) {
            int score = 0;
            Move move = 0;
            EXPECT_FALSE(tt_probe(engine_table, *pos, -SCORE_INFINITE, SCORE_INFINITE, 0, &score, &move))
                << mix[0] << mix[1] << mix[2];
            EXPECT_EQ(move, 0u) << mix[0] << mix[1] << mix[2];
        }
    }
    // The whole of either entry answers for its own position.
    for (const TTEntry *whole : {&a, &b}) {
        slot = *whole;
        int score = 0;
        Move move = 0;
        EXPECT_TRUE(tt_probe(engine_table, whole == &a ? first : second, -SCORE_INFINITE, SCORE_INFINITE, 1, &score, &move));
        EXPECT_EQ(move, whole == &a ? SOME_MOVE : OTHER_MOVE);
        EXPECT_EQ(score, whole == &a ? 300 : -250);
    }
}

// Threads storing and probing one small part of the table at once, as the
// helpers do: every entry a probe takes is one that was stored for its key
// (score and move follow from the key), never a mixture of two stores.
TEST_F(TranspositionTableTest, ThreadsAtOnceNeverTakeAnotherKeysEntry) {
    constexpr int THREADS = 4, KEYS = 64, ROUNDS = 200000;
    std::atomic<int> wrong{0}, hits{0};
    auto work = [&](int number) {
        Position pos = game;
        for (int i = 0; i < ROUNDS; i++) {
            // Keys 8 apart in slot, all in 8 slots: stores of different keys collide.
            uint64_t k = uint64_t((i * 7 + number) % KEYS);
            pos.hash = game.hash + (k / 8) + (k % 8) * (uint64_t(engine_table.mask) + 1);
            int expected = int(k) * 10 + 1;
            if (i % 3 == 0) {
                tt_store(engine_table, pos, expected, expected + 1000, 1 + i % 5, Move(0x100 + k));
                continue;
            }
            int score = 0;
            Move move = 0;
            bool found = tt_probe(engine_table, pos, -SCORE_INFINITE, SCORE_INFINITE, 0, &score, &move);
            if (move != 0 && move != Move(0x100 + k)) wrong++;
            if (found && score != expected) wrong++;
            hits += found;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) threads.emplace_back(work, t);
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(hits.load(), 0);
}

// Sizes in megabytes: each side's table gets the largest power of two of
// entries that fits; a size out of range keeps the table as it is.
TEST_F(TranspositionTableTest, ResizeKeepsAPowerOfTwoWithinTheSize) {
    struct Case {
        int megabytes;
        bool taken;
        uint32_t entries;
    } cases[] = {
        {1, true, 1u << 14},   // 48 bytes a slot for both sides: 21,845 fit
        {TT_MEGABYTES_DEFAULT, true, TT_ENTRIES},
        {100, true, 1u << 21},
        {0, false, 1u << 21},
        {TT_MEGABYTES_MAX + 1, false, 1u << 21},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tt_resize(c.megabytes) == TT_RESIZE_DONE, c.taken) << c.megabytes;
        EXPECT_EQ(engine_table.mask + 1, c.entries) << c.megabytes;
        tt_store(engine_table, game, 300, 400, 6, SOME_MOVE);
        int score = 0;
        Move move = 0;
        EXPECT_EQ(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 1, &score, &move), 1) << c.megabytes;
    }
    ASSERT_EQ(tt_resize(TT_MEGABYTES_DEFAULT), TT_RESIZE_DONE);
    tt_clear();
}

// The kept table of pelgrin-uci, in a small size; the direct table again after.
class KeptTableTest : public TranspositionTableTest {
protected:
    void SetUp() override {
        TranspositionTableTest::SetUp();
        ASSERT_TRUE(tt_keep_between_searches(1));
        tt_new_search(engine_table);
    }
    void TearDown() override {
        engine_table.kept = false;
        tt_allocate();
        tt_clear();
        TranspositionTableTest::TearDown();
    }
    // Another key in the bucket of game's: the bucket comes from the key's high half.
    Position in_bucket(int k) {
        Position pos = game;
        pos.hash += uint64_t(k) * 0x10001;
        return pos;
    }
    bool found(const Position &pos, Move *move = nullptr, int *score = nullptr) {
        int s = 0;
        Move m = 0;
        // Every bound decides at this window, or brings its move.
        bool any = tt_probe(engine_table, pos, SCORE_INFINITE - 1, SCORE_INFINITE, -100, &s, &m) || m != 0;
        if (move) *move = m;
        if (score) *score = s;
        return any;
    }
};

// An entry: (score, beta, depth, move) as the searches store it; upper
// bounds carry no move.
struct KeptStore {
    int key, depth, bound;
};

void kept_store(const Position &pos, int depth, int bound) {
    if (bound == TT_BOUND_UPPER) tt_store(engine_table, pos, 10, 11, depth, 0);
    else if (bound == TT_BOUND_LOWER) tt_store(engine_table, pos, 10, 10, depth, SOME_MOVE);
    else tt_store(engine_table, pos, 10, 100, depth, SOME_MOVE);
}

// A full bucket and a fifth entry: which one gives way. Worth is depth +
// bound, less 8 for each search since the entry was stored or found.
TEST_F(KeptTableTest, ReplacementTakesTheSlotLeastWorthKeeping) {
    struct Case {
        const char *name;
        KeptStore older[4];     // stored first, then two searches pass between these and the rest
        int older_count;
        KeptStore newer[4];
        int displaced;          // the key that is gone after key 9 is stored
    } cases[] = {
        {"shallowest plus bound", {}, 0,
         {{1, 10, TT_BOUND_UPPER}, {2, 5, TT_BOUND_EXACT}, {3, 6, TT_BOUND_UPPER}, {4, 4, TT_BOUND_LOWER}}, 4},
        {"bound breaks a tie of depth", {}, 0,
         {{1, 5, TT_BOUND_EXACT}, {2, 5, TT_BOUND_UPPER}, {3, 5, TT_BOUND_LOWER}, {4, 9, TT_BOUND_UPPER}}, 2},
        {"a deep entry two searches old before this search's shallow ones", {{1, 12, TT_BOUND_EXACT}}, 1,
         {{2, 2, TT_BOUND_UPPER}, {3, 2, TT_BOUND_UPPER}, {4, 3, TT_BOUND_UPPER}}, 1},
    };
    for (const Case &c : cases) {
        tt_clear();
        for (int i = 0; i < c.older_count; i++) kept_store(in_bucket(c.older[i].key), c.older[i].depth, c.older[i].bound);
        for (int i = 0; i < 2 && c.older_count; i++) tt_new_search(engine_table);
        for (const KeptStore &e : c.newer)
            if (e.key) kept_store(in_bucket(e.key), e.depth, e.bound);
        // Each took a free slot (read without probing: a probe renews an entry's age).
        int used = 0;
        for (const TTSlot &slot : tt_kept_bucket(engine_table, game)->slot) used += tt_kept_read(slot).bound != 0;
        EXPECT_EQ(used, 4) << c.name;
        kept_store(in_bucket(9), 1, TT_BOUND_UPPER);   // the newest always finds a place
        EXPECT_TRUE(found(in_bucket(9))) << c.name;
        for (int k = 1; k <= 4; k++) EXPECT_EQ(found(in_bucket(k)), k != c.displaced) << c.name << ", key " << k;
    }
}

// The same position: a shallower entry of this search gives way only within
// a few plies (or to an exact one), an earlier search's always; an upper
// bound keeps the move found before.
TEST_F(KeptTableTest, SamePositionReplacedUnlessMuchDeeperThisSearch) {
    struct Case {
        const char *name;
        int old_depth, new_depth, new_bound;
        bool searches_between, replaced;
    } cases[] = {
        {"deeper by four, this search", 10, 6, TT_BOUND_LOWER, false, false},
        {"deeper by three", 9, 6, TT_BOUND_LOWER, false, true},
        {"exact replaces", 10, 2, TT_BOUND_EXACT, false, true},
        {"earlier search", 10, 2, TT_BOUND_LOWER, true, true},
    };
    for (const Case &c : cases) {
        tt_clear();
        tt_store(engine_table, game, 10, 10, c.old_depth, SOME_MOVE);   // a lower bound
        if (c.searches_between) tt_new_search(engine_table);
        kept_store(game, c.new_depth, c.new_bound);
        const TTSlot *slot = nullptr;
        for (const TTSlot &s : tt_kept_bucket(engine_table, game)->slot)
            if (tt_kept_read(s).bound != 0) slot = &s;
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(tt_kept_read(*slot).depth, c.replaced ? c.new_depth : c.old_depth) << c.name;
    }
    tt_clear();
    tt_store(engine_table, game, 10, 10, 4, SOME_MOVE);
    tt_store(engine_table, game, 10, 11, 5, 0);   // an upper bound, no move of its own
    Move move = 0;
    EXPECT_TRUE(found(game, &move));
    EXPECT_EQ(move, SOME_MOVE);
}

// Kept from search to search, found again counts as this search's, and
// emptied by tt_clear and by every size taken; a size beyond the machine's
// keeps the table. Each side to move has its own entry.
TEST_F(KeptTableTest, KeptAcrossSearchesUntilClearedOrResized) {
    tt_store(engine_table, game, 300, 400, 6, SOME_MOVE);
    for (int i = 0; i < 300; i++) tt_new_search(engine_table);   // the age counts round
    int score = 0;
    Move move = 0;
    EXPECT_TRUE(tt_probe(engine_table, game, -SCORE_INFINITE, SCORE_INFINITE, 6, &score, &move));
    EXPECT_EQ(score, 300);
    set_position(KIWI_BLACK);
    EXPECT_FALSE(found(game));
    set_position(KIWI);

    tt_clear();
    EXPECT_FALSE(found(game));
    EXPECT_EQ(tt_hashfull(engine_table), 0);

    struct Case {
        int megabytes;
        TTResize answer;
    } cases[] = {{3, TT_RESIZE_DONE}, {tt_megabytes_max() + 1, TT_RESIZE_BEYOND_MEMORY}, {0, TT_RESIZE_BEYOND_MEMORY},
                 {1, TT_RESIZE_DONE}};
    for (const Case &c : cases) {
        tt_store(engine_table, game, 300, 400, 6, SOME_MOVE);
        uint32_t buckets = engine_table.bucket_count;
        EXPECT_EQ(tt_resize(c.megabytes), c.answer) << c.megabytes;
        EXPECT_EQ(found(game), c.answer != TT_RESIZE_DONE) << c.megabytes;
        EXPECT_EQ(engine_table.bucket_count, c.answer == TT_RESIZE_DONE ? uint32_t(c.megabytes) << 14 : buckets);
        EXPECT_EQ(tt_megabytes(), c.answer == TT_RESIZE_DONE ? c.megabytes : int(buckets >> 14));
    }
}

// Mate scores count from the root in the search and from the node in the
// table: found again at another ply, the mate is as far from the node.
TEST_F(KeptTableTest, MateScoresFollowThePly) {
    Position pos = game;
    pos.ply = 3;
    tt_store(engine_table, pos, SCORE_MATE - 7, SCORE_INFINITE, 5, SOME_MOVE);   // mates at ply 7: 4 plies on
    pos.ply = 1;
    int score = 0;
    Move move = 0;
    ASSERT_TRUE(tt_probe(engine_table, pos, -SCORE_INFINITE, SCORE_INFINITE, 5, &score, &move));
    EXPECT_EQ(score, SCORE_MATE - 5);
}

// A slot of two stores (the check word of one, the data of the other) answers
// for neither position; each whole slot answers for its own.
TEST_F(KeptTableTest, ATornSlotAnswersForNeither) {
    Position first = game, second = in_bucket(1);
    TTSlot &slot = tt_kept_bucket(engine_table, game)->slot[0];
    tt_store(engine_table, first, 300, 400, 6, SOME_MOVE);
    const TTSlot a = slot;
    tt_clear();
    tt_store(engine_table, second, -250, -100, 9, OTHER_MOVE);
    const TTSlot b = slot;
    for (const TTSlot &torn : {TTSlot{a.check, b.data}, TTSlot{b.check, a.data}}) {
        slot = torn;
        EXPECT_FALSE(found(first));
        EXPECT_FALSE(found(second));
    }
    slot = a;
    EXPECT_TRUE(found(first));
    slot = b;
    EXPECT_TRUE(found(second));
}

// Threads storing and probing one bucket at once: every entry a probe takes
// was stored for its key.
TEST_F(KeptTableTest, ThreadsAtOnceNeverTakeAnotherKeysEntry) {
    constexpr int THREADS = 4, KEYS = 16, ROUNDS = 200000;
    std::atomic<int> wrong{0}, hits{0};
    auto work = [&](int number) {
        for (int i = 0; i < ROUNDS; i++) {
            int k = (i * 7 + number) % KEYS;
            Position pos = in_bucket(k);
            int expected = k * 10 + 1;
            if (i % 3 == 0) {
                tt_store(engine_table, pos, expected, expected + 1000, 1 + i % 5, Move(0x100 + k));
                continue;
            }
            int score = 0;
            Move move = 0;
            bool hit = tt_probe(engine_table, pos, -SCORE_INFINITE, SCORE_INFINITE, 0, &score, &move);
            if (move != 0 && move != Move(0x100 + k)) wrong++;
            if (hit && score != expected) wrong++;
            hits += hit;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) threads.emplace_back(work, t);
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(hits.load(), 0);
}

// RootTree lists

class RootTreeTest : public EngineTest {
protected:
    RootTree &tree = engine_worker().root_tree;
    void SetUp() override {
        EngineTest::SetUp();
        root_tree_clear(tree);
    }
    static std::vector<Move> moves_of(RootTreeLink list) {
        std::vector<Move> out;
        for (RootTreeNode *n = *list; n; n = n->sibling) out.push_back(n->move);
        return out;
    }
    RootTreeLink root() { return &tree.root_list; }
};

TEST_F(RootTreeTest, InsertFrontAndMoveToFront) {
    for (Move m : {1u, 2u, 3u}) root_tree_insert_front(root(), root_tree_new_node(tree, m));
    EXPECT_EQ(moves_of(root()), (std::vector<Move>{3, 2, 1}));
    // Inserting the first node again changes nothing.
    root_tree_insert_front(root(), *root());
    EXPECT_EQ(moves_of(root()), (std::vector<Move>{3, 2, 1}));

    root_tree_move_to_front(root_tree_find_in_list(root(), 3), root());
    EXPECT_EQ(moves_of(root()), (std::vector<Move>{3, 2, 1}));
    RootTreeLink third = root_tree_find_in_list(root(), 1);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third, &(*root())->sibling->sibling);   // the link is the sibling field before it
    root_tree_move_to_front(third, root());
    EXPECT_EQ(moves_of(root()), (std::vector<Move>{1, 3, 2}));
    EXPECT_EQ(root_tree_find_in_list(root(), 9), nullptr);
}

TEST_F(RootTreeTest, FindListFollowsThePath) {
    for (Move m : {10u, 20u}) root_tree_insert_front(root(), root_tree_new_node(tree, m));
    RootTreeNode *first = *root_tree_find_in_list(root(), 10);
    root_tree_insert_front(&first->children, root_tree_new_node(tree, 11));
    RootTreeNode *reply = first->children;

    const Move empty_path[1] = {0};
    EXPECT_EQ(root_tree_find_list(tree, empty_path, 0), root());
    const Move one[1] = {10};
    EXPECT_EQ(root_tree_find_list(tree, one, 1), &first->children);
    const Move two[2] = {10, 11};
    EXPECT_EQ(root_tree_find_list(tree, two, 2), &reply->children);
    const Move second_missing[2] = {10, 12};
    EXPECT_EQ(root_tree_find_list(tree, second_missing, 2), nullptr);
    const Move first_missing[1] = {30};
    EXPECT_EQ(root_tree_find_list(tree, first_missing, 1), nullptr);
}

TEST_F(RootTreeTest, LineWalkBringsEachMoveForwardAndCreatesMissingOnes) {
    for (Move m : {1u, 2u, 3u}) root_tree_insert_front(root(), root_tree_new_node(tree, m));
    const Move line[] = {1, 5, 6, 0, 9};
    root_tree_follow_line(tree, line, 80);
    EXPECT_EQ(moves_of(root()), (std::vector<Move>{1, 3, 2}));
    const Move path[2] = {1, 5};
    EXPECT_EQ(moves_of(root_tree_find_list(tree, path, 1)), (std::vector<Move>{5}));
    EXPECT_EQ(moves_of(root_tree_find_list(tree, path, 2)), (std::vector<Move>{6}));
    EXPECT_EQ(tree.node_count, 5);   // nothing after the 0 ending the line
}

TEST_F(RootTreeTest, FullPoolCreatesNothingAndTheWalkStops) {
    for (Move m : {1u, 2u}) root_tree_insert_front(root(), root_tree_new_node(tree, m));
    while (root_tree_new_node(tree, 99)) {
    }
    EXPECT_EQ(tree.node_count, ROOT_TREE_NODES);
    EXPECT_EQ(root_tree_new_node(tree, 7), nullptr);
    root_tree_insert_front(root(), nullptr);
    EXPECT_EQ(moves_of(root()), (std::vector<Move>{2, 1}));

    // Moves with nodes still come to the front; the walk ends at the first
    // move without one and creates nothing below it.
    const Move line[] = {1, 4, 5, 0};
    root_tree_follow_line(tree, line, 80);
    EXPECT_EQ(moves_of(root()), (std::vector<Move>{1, 2}));
    EXPECT_EQ((*root())->children, nullptr);
    EXPECT_EQ(tree.node_count, ROOT_TREE_NODES);
}

}  // namespace
