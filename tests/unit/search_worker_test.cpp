// Workers: each search writes only its own worker (and the shared table it
// clears), so a worker gives the same search whatever it or another worker
// searched before.
#include <memory>
#include <thread>

#include "engine/engine.h"
#include "search/search_internal.h"
#include "support/engine_fixture.h"

namespace {

struct SearchOutcome {
    uint64_t nodes;
    Move move;
    int score;
};

class WorkerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        clock_set_unlimited(limits.clock);
        limits.depth = 6;
        limits.book = limits.learning = false;
        limits.output = THINKING_OFF;
        for (int i = 0; i < 2; i++) {
            positions[i].reset(new Position);
            ASSERT_TRUE(read_fen(*positions[i], deb_positions[i == 0 ? 0 : 3]));
        }
    }

    SearchOutcome search(Worker &w, Position &root) {
        RootMoveRecord result;
        EXPECT_TRUE(think(w, root, limits, &result));
        return {worker_nodes(w), result.move, result.score};
    }
    // The search of position i in a worker of its own, made for it.
    SearchOutcome lone_search(int i) {
        Worker *w = worker_create();
        SearchOutcome outcome = search(*w, *positions[i]);
        worker_destroy(w);
        return outcome;
    }
    static void expect_same(const SearchOutcome &got, const SearchOutcome &lone, const char *what) {
        EXPECT_EQ(got.nodes, lone.nodes) << what;
        EXPECT_EQ(got.move, lone.move) << what;
        EXPECT_EQ(got.score, lone.score) << what;
    }

    SearchLimits limits;
    std::unique_ptr<Position> positions[2];
};

TEST_F(WorkerTest, TwoWorkersInTurnEachGiveTheLoneSearch) {
    const SearchOutcome lone[2] = {lone_search(0), lone_search(1)};
    ASSERT_NE(lone[0].nodes, lone[1].nodes);   // two searches that differ, so a leak would show
    Worker *workers[2] = {worker_create(), worker_create()};
    // Worker k searches position (k + round) % 2: in the second round each
    // worker takes the position the other one searched, and the positions
    // come in the other order.
    for (int round = 0; round < 2; round++)
        for (int k = 0; k < 2; k++) {
            int which = (k + round) % 2;
            SCOPED_TRACE(testing::Message() << "round " << round << ", worker " << k << ", position " << which);
            expect_same(search(*workers[k], *positions[which]), lone[which], "after the other searches");
        }
    for (Worker *w : workers) worker_destroy(w);
}

// Two searches at once, in two threads, each in its worker with a table of
// its own, on different positions: each gives exactly the lone search's
// move, score and node count, so no state of one search (clock, stop and
// ponder-hit requests, random draws, the table's generation) is another's.
// A stop requested of a third worker reaches neither.
TEST_F(WorkerTest, TwoSearchesAtOnceInTwoThreadsEachGiveTheLoneSearch) {
    const SearchOutcome lone[2] = {lone_search(0), lone_search(1)};
    ASSERT_NE(lone[0].nodes, lone[1].nodes);
    Worker *bystander = worker_create();
    search_request_stop(*bystander, true);
    Worker *workers[2];
    TTable *tables[2];
    for (int k = 0; k < 2; k++) {
        workers[k] = worker_create();
        tables[k] = tt_create(TT_MEGABYTES_DEFAULT);
        ASSERT_NE(tables[k], nullptr);
        workers[k]->table = tables[k];
    }
    for (int round = 0; round < 2; round++) {
        SearchOutcome got[2];
        std::thread other([&] { got[1] = search(*workers[1], *positions[(1 + round) % 2]); });
        got[0] = search(*workers[0], *positions[round % 2]);
        other.join();
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", thread " << k);
            expect_same(got[k], lone[(k + round) % 2], "searched at once with another");
        }
    }
    for (int k = 0; k < 2; k++) {
        worker_destroy(workers[k]);
        tt_destroy(tables[k]);
    }
    worker_destroy(bystander);
}

// A worker with helpers: a search that asks for one thread (or sets a
// strength level) is the lone search exactly, whatever the searches with the
// helpers left in the shared table; one with helpers gives a legal move and
// counts their nodes too.
TEST_F(WorkerTest, HelpersJoinOnlyTheSearchesThatAskForThem) {
    const SearchOutcome lone = lone_search(0);
    Worker *w = worker_create();
    ASSERT_EQ(worker_set_threads(*w, 4), 4);
    // (The level is one the search may weaken itself to: the lone search is
    // then made with the same limits.)
    struct Case {
        int threads;
        int strength_elo;
        bool lone;   // the lone search exactly
    } cases[] = {{1, 0, true}, {4, 0, false}, {3, 0, false}, {1, 0, true}, {4, 1500, true}, {9, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, level " << c.strength_elo);
        limits.threads = c.threads;
        limits.strength_elo = c.strength_elo;
        SearchOutcome got = search(*w, *positions[0]);
        if (c.lone) {
            expect_same(got, lone_search(0), "one thread");
            continue;
        }
        Position board = *positions[0];
        board.ply = 0;
        generate_moves(board, game_lists);
        bool legal = false;
        for (int i = game_lists.list_start[0]; i < game_lists.list_start[1]; i++)
            legal = legal || game_lists.moves[i] == got.move;
        EXPECT_TRUE(legal);
        EXPECT_GT(got.nodes, w->nodes);   // the helpers' nodes are in the count
    }
    EXPECT_EQ(worker_set_threads(*w, 1), 1);
    limits.threads = 1;
    limits.strength_elo = 0;
    expect_same(search(*w, *positions[0]), lone, "helpers ended");
    worker_destroy(w);
}

}  // namespace

namespace {

// The lines of a search for the levels that choose among them: the best
// multi_pv root moves of the deepest completed iteration, each with an exact
// score at that depth, best first, the move played first; one line is the
// game's search itself.
TEST_F(WorkerTest, LinesHoldTheBestRootMovesWithExactScores) {
    const SearchOutcome one = lone_search(0);
    for (int count : {1, 4}) {
        SCOPED_TRACE(count);
        limits.multi_pv = count;
        Worker *w = worker_create();
        RootMoveRecord result;
        ASSERT_TRUE(think(*w, *positions[0], limits, &result));
        const RootMoveRecord *lines;
        ASSERT_EQ(worker_lines(*w, &lines), count);
        EXPECT_EQ(lines[0].move, result.move);
        for (int k = 0; k < count; k++) {
            EXPECT_EQ(lines[k].bound, TT_BOUND_EXACT);
            EXPECT_EQ(lines[k].depth, limits.depth);
            EXPECT_EQ(lines[k].pv[0], lines[k].move);
            for (int j = 0; j < k; j++) EXPECT_NE(lines[j].move, lines[k].move);
            if (k > 0) {
                EXPECT_LE(lines[k].score, lines[k - 1].score);
            }
        }
        if (count == 1) {
            EXPECT_EQ(worker_nodes(*w), one.nodes);
            EXPECT_EQ(lines[0].score, one.score);
        }
        worker_destroy(w);
    }
}

// Root moves named by the limits are the only ones searched.
TEST_F(WorkerTest, SearchMovesRestrictTheRoot) {
    Worker *w = worker_create();
    RootMoveRecord result;
    ASSERT_TRUE(think(*w, *positions[0], limits, &result));
    Move best = result.move;
    // Any other legal move, alone, then beside the best.
    generate_moves(*positions[0], game_lists);
    Move other = game_lists.moves[game_lists.list_start[0]] == best ? game_lists.moves[game_lists.list_start[0] + 1]
                                                                    : game_lists.moves[game_lists.list_start[0]];
    limits.search_move_count = 1;
    limits.search_moves[0] = other;
    ASSERT_TRUE(think(*w, *positions[0], limits, &result));
    EXPECT_EQ(result.move, other);
    limits.search_move_count = 2;
    limits.search_moves[1] = best;
    ASSERT_TRUE(think(*w, *positions[0], limits, &result));
    EXPECT_TRUE(result.move == best || result.move == other);
    worker_destroy(w);
}

}  // namespace
