// The draw by repetition and by 50 reversible half-moves, along the game line
// and the search line below it.
#include <set>
#include <vector>

#include "engine/engine.h"
#include "support/engine_fixture.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

namespace {

Move knight(int from, int to) { return move_make(from, to, KNIGHT); }
// Knights out and back: after every four half-moves the start position is back.
const Move KNIGHT_CYCLE[4] = {knight(57, 42), knight(6, 21), knight(42, 57), knight(21, 6)};   // b1c3 g8f6 c3b1 f6g8

class DrawTest : public EngineTest {
protected:
    // Plays game moves of the knight cycle, then search moves below them.
    static void shuffle_knights(int game_moves, int search_moves) {
        for (int i = 0; i < game_moves; i++) ASSERT_TRUE(play_move(game, KNIGHT_CYCLE[i % 4]));
        for (int i = game_moves; i < game_moves + search_moves; i++) make_move(game, KNIGHT_CYCLE[i % 4]);
    }
    void TearDown() override { game.ply = 0; }
};

struct RepetitionCase {
    const char *name;
    int game_moves, search_moves;
    int draw;
};

const RepetitionCase repetition_cases[] = {
    {"the root repeats inside the search", 2, 4, 1},
    {"the shortest line with a stored repetition", 1, 4, 1},
    {"once before the root is not enough", 5, 1, 0},
    {"twice before the root", 9, 1, 1},
    {"the repeated position is the unstored start", 0, 4, 0},
    {"the set-up position repeated once more inside the search", 4, 4, 1},
    {"no repetition yet", 2, 3, 0},
};

TEST_F(DrawTest, RepetitionCountsOnceInsideTheSearchAndTwiceBeforeIt) {
    for (const RepetitionCase &c : repetition_cases) {
        new_game(game);
        shuffle_knights(c.game_moves, c.search_moves);
        EXPECT_EQ(is_draw_by_rule(game), c.draw) << c.name;
        while (game.ply > 0) unmake_move(game, game.line[game.game_ply + game.ply]);
    }
}

// A walk of reversible moves that never repeats a placement: first legal
// non-capture whose key is new.
Move next_fresh_move(std::set<uint64_t> *seen) {
    generate_moves(game, game_lists);
    for (int i = game_lists.list_start[game.ply]; i < game_lists.list_start[game.ply + 1]; i++) {
        Move m = game_lists.moves[i];
        if (m & (MOVE_CAPTURE | MOVE_CASTLING)) continue;
        if (move_placed(m) == PAWN) continue;
        make_move(game, m);
        uint64_t key = game.hash;
        unmake_move(game, m);
        if (seen->insert(key).second) return m;
    }
    return 0;
}

TEST_F(DrawTest, FiftyReversibleHalfMovesAcrossTheGameLine) {
    set_position("r3k3/8/8/8/8/8/7P/R3K3 w - - 0 1");
    ASSERT_TRUE(play_move(game, move_make(55, 47, PAWN)));   // h2h3 starts the run
    std::set<uint64_t> seen = {game.hash};
    for (int i = 0; i < 20; i++) {
        Move m = next_fresh_move(&seen);
        ASSERT_NE(m, 0u);
        ASSERT_TRUE(play_move(game, m));
    }
    for (int reversible = 21; reversible <= 50; reversible++) {
        Move m = next_fresh_move(&seen);
        ASSERT_NE(m, 0u);
        make_move(game, m);
        EXPECT_EQ(is_draw_by_rule(game), reversible == 50 ? 1 : 0) << reversible << " reversible half-moves";
    }
}

// Who scores the draw: the zero-window search gives the engine's side -8.
TEST_F(DrawTest, ZeroWindowScoresTheEnginesDrawBelowZero) {
    struct Case {
        int root_is_side_to_move;
        int zero_window_score;
    } cases[] = {{1, -8}, {0, 0}};
    for (const Case &c : cases) {
        new_game(game);
        shuffle_knights(2, 4);   // the root position again, white to move
        // The worker takes the line with its search moves, ply 4 below the root.
        Worker &w = engine_worker();
        worker_start(w, game, SearchLimits{});
        w.root_side = c.root_is_side_to_move ? game.side : game.side ^ 1;
        w.iteration_depth = 10;
        w.search_budget = UNLIMITED_TIME;
        w.time_hard_limit = -1;
        start_clock(w);
        EXPECT_EQ(search_zw(w, -100, -99, 3, false, false, false), c.zero_window_score);
        Move line[MAX_PLY] = {};
        EXPECT_EQ(search_pv(w, -100, 100, 3, false, line, false), 0);
        while (game.ply > 0) unmake_move(game, game.line[game.game_ply + game.ply]);
    }
}

}  // namespace
