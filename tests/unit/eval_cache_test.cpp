// The evaluation cache answers only with what the evaluation itself would
// compute: for every position of a short legal walk, under the windows of the
// lazy cut-off, with the pieces in another slot order, and after the tables
// have been prepared for another root.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

constexpr int FULL = 1000000;
constexpr int WALK_DEPTH = 2;

// The white king in the open before its rook in slot order: the running sum is
// negative at the rook's truncation, and other slot orders score otherwise.
const char *const slot_order_start = "r3k2r/R7/8/3q4/3K4/2n5/PPb5/8 w - - 0 1";

std::vector<std::string> perft_starts() {
    std::vector<std::string> starts;
    FILE *f = fopen(PELGRIN_TEST_DATA "/perft.txt", "r");
    if (!f) return starts;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        const char *semi = strchr(line, ';');
        if (line[0] != '#' && semi) starts.emplace_back(line, size_t(semi - line));
    }
    fclose(f);
    return starts;
}

// The first two pieces of the side to move exchange their slots: the same
// placement, walked in another order by the evaluation.
void exchange_first_two_slots() {
    int s = game.side, a = game.first_slot[s];
    while (game.square_of[a] < 0) a++;
    int b = a + 1;
    while (b <= game.last_slot[s] && game.square_of[b] < 0) b++;
    if (b > game.last_slot[s]) return;   // a lone king
    int qa = game.square_of[a], qb = game.square_of[b];
    game.square_of[a] = qb;
    game.square_of[b] = qa;
    game.slot_of[qa] = b;
    game.slot_of[qb] = a;
    game.eval_key = eval_key_of_pieces(game);
}

struct WalkCounts {
    int positions = 0;
    int slot_order_differences = 0;
};

void check_node(WalkCounts *counts) {
    counts->positions++;
    const int d = game.material[game.side] - game.material[game.opponent];
    struct Window {
        int alpha, beta;
    };
    // The second full window is answered from the cache; the lazy windows must
    // still cut off on material although a full score is cached.
    const Window windows[] = {{-FULL, FULL}, {-FULL, FULL}, {d + 500, FULL}, {-FULL, d - 500},
                              {d + 499, FULL}, {-FULL, d - 499}};
    for (const Window &w : windows)
        ASSERT_EQ(evaluate(game, eval_tables, w.alpha, w.beta), evaluate_without_cache(game, eval_tables, w.alpha, w.beta))
            << "window " << w.alpha << " " << w.beta << " at ply " << game.ply;

    static Position saved;
    saved = game;
    const int before = evaluate(game, eval_tables, -FULL, FULL);
    exchange_first_two_slots();
    const int fresh = evaluate_without_cache(game, eval_tables, -FULL, FULL);
    ASSERT_EQ(evaluate(game, eval_tables, -FULL, FULL), fresh) << "slots exchanged at ply " << game.ply;
    if (fresh != before) counts->slot_order_differences++;
    game = saved;
}

void walk(int depth, WalkCounts *counts) {
    check_node(counts);
    if (depth == 0 || ::testing::Test::HasFatalFailure() || !generate_moves(game, game_lists)) return;
    for (int i = game_lists.list_start[game.ply]; i < game_lists.list_start[game.ply + 1]; i++) {
        Move m = game_lists.moves[i];
        make_move(game, m);
        walk(depth - 1, counts);
        unmake_move(game, m);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

using EvalCacheTest = EngineTest;

TEST_F(EvalCacheTest, CachedScoresEqualFreshOnes) {
    std::vector<std::string> starts = perft_starts();
    ASSERT_FALSE(starts.empty()) << "no perft data";
    starts.push_back(slot_order_start);
    WalkCounts counts;
    for (const std::string &fen : starts) {
        SCOPED_TRACE(fen);
        set_position(fen.c_str());
        prepare_evaluation(game, eval_tables);
        walk(WALK_DEPTH, &counts);
        if (HasFatalFailure()) return;
    }
    // The slot key matters: some exchanges change the score through the rook's truncation.
    EXPECT_GT(counts.slot_order_differences, 0);
    std::printf("%d positions, %d change their score with the slot order\n", counts.positions,
                counts.slot_order_differences);
}

// The castling rights and the castlings made are part of the key: the same
// placement evaluated one after the other in each state gets its own score.
TEST_F(EvalCacheTest, CastlingStateIsPartOfTheKey) {
    const char *const placement = "r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R w ";
    struct State {
        const char *rights;
        int white_castled;
    };
    const State states[] = {{"KQkq", 0}, {"kq", 0}, {"Qkq", 0}, {"kq", 1}, {"KQkq", 0}};
    set_position((std::string(placement) + states[0].rights).c_str());
    prepare_evaluation(game, eval_tables);
    int previous = 0;
    for (const State &s : states) {
        set_position((std::string(placement) + s.rights).c_str());
        game.castlings_made[WHITE] = s.white_castled;
        const int fresh = evaluate_without_cache(game, eval_tables, -FULL, FULL);
        EXPECT_EQ(evaluate(game, eval_tables, -FULL, FULL), fresh) << s.rights << " castled " << s.white_castled;
        if (&s != states) {
            EXPECT_NE(fresh, previous) << s.rights << " castled " << s.white_castled;
        }
        previous = fresh;
    }
}

// Prepared for another root, the tables give other scores, and the entries of
// the old tables must not answer for them.
TEST_F(EvalCacheTest, NewTablesAreNotAnsweredFromOldEntries) {
    const char *const position = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 1";
    // Without own pawns black's king table is the centralising one.
    const char *const other_root = "4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1";
    set_position(position);
    prepare_evaluation(game, eval_tables);
    const int first = evaluate(game, eval_tables, -FULL, FULL);
    set_position(other_root);
    prepare_evaluation(game, eval_tables);
    set_position(position);
    const int fresh = evaluate_without_cache(game, eval_tables, -FULL, FULL);
    ASSERT_NE(fresh, first);
    EXPECT_EQ(evaluate(game, eval_tables, -FULL, FULL), fresh);
}

// The pawn table answers every placement of the pawns with the entry computed
// afresh for exactly those pawns, although positions of many other placements
// have filled and overwritten its entries before.
void walk_pawn_entries(int depth, int *answered) {
    const PawnEntry &entry = pawn_entry_probe(game, eval_tables);
    PawnEntry fresh;
    pawn_entry_fill(game.piece_bits[WHITE][PAWN], game.piece_bits[BLACK][PAWN], fresh);
    ASSERT_EQ(entry.pawns[WHITE], game.piece_bits[WHITE][PAWN]);
    ASSERT_EQ(entry.pawns[BLACK], game.piece_bits[BLACK][PAWN]);
    ASSERT_EQ(memcmp(&entry, &fresh, sizeof fresh), 0) << "at ply " << game.ply;
    (*answered)++;
    if (depth == 0 || !generate_moves(game, game_lists)) return;
    for (int i = game_lists.list_start[game.ply]; i < game_lists.list_start[game.ply + 1]; i++) {
        Move m = game_lists.moves[i];
        make_move(game, m);
        walk_pawn_entries(depth - 1, answered);
        unmake_move(game, m);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(EvalCacheTest, PawnTableAnswersTheFreshEntry) {
    std::vector<std::string> starts = perft_starts();
    ASSERT_FALSE(starts.empty()) << "no perft data";
    int answered = 0;
    for (int pass = 0; pass < 2; pass++)
        for (const std::string &fen : starts) {
            SCOPED_TRACE(fen);
            set_position(fen.c_str());
            prepare_evaluation(game, eval_tables);
            walk_pawn_entries(WALK_DEPTH, &answered);
            if (HasFatalFailure()) return;
        }
    EXPECT_GT(answered, 0);

    // An isolated pawn takes its term from the entry: the e-pawn alone here.
    set_position("4k3/8/8/8/8/8/P3P3/4K3 w - - 0 1");
    const PawnEntry &lone = pawn_entry_probe(game, eval_tables);
    EXPECT_NE(lone.front_sensitive[WHITE] & square_bit(52), 0u);
}

}  // namespace
