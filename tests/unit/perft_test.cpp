// Move-path enumeration against reference counts, through both generators.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t WALK_NODE_CAP = 30000;
#else
constexpr uint64_t WALK_NODE_CAP = 300000;
#endif


uint64_t perft_legal(int depth) {
    if (!generate_moves(game, game_lists)) return 0;
    int begin = game_lists.list_start[game.ply], end = game_lists.list_start[game.ply + 1];
    if (depth == 1) return uint64_t(end - begin);
    uint64_t nodes = 0;
    for (int i = begin; i < end; i++) {
        Move m = game_lists.moves[i];
        make_move(game, m);
        nodes += perft_legal(depth - 1);
        unmake_move(game, m);
    }
    return nodes;
}

Position saved_positions[16];

// The capture generator against the pseudo-legal one at the current node: the
// same return value, and a list equal to the captures (en passant excepted)
// and promotions of the pseudo-legal list, in the same order. Leaves the
// pseudo-legal list at this ply.
bool captures_match_pseudo_moves() {
    int begin = game_lists.list_start[game.ply];
    int found = generate_captures(game, game_lists);
    std::vector<Move> captures(game_lists.moves + begin, game_lists.moves + game_lists.list_start[game.ply + 1]);
    int pseudo = generate_pseudo_moves(game, game_lists);
    std::vector<Move> expected;
    for (int i = begin; i < game_lists.list_start[game.ply + 1]; i++) {
        Move m = game_lists.moves[i];
        if ((move_is_capture(m) && !move_is_en_passant(m)) || move_is_promotion(m)) expected.push_back(m);
    }
    if (found == pseudo && captures == expected) return true;
    ADD_FAILURE() << "capture list differs from the pseudo-legal one at ply " << game.ply;
    return false;
}

// The search's way through a node: pseudo-legal moves, castling tested before
// it is played, every other move tested after it. Each make is checked by a
// recount and by the king-capture signal of the next generation, and each
// unmake must restore the whole Position. With check_captures, every node
// reached, the leaves and the illegal ones included, also compares the
// capture generator with the pseudo-legal one.
uint64_t perft_walk(int depth, bool *ok, bool check_captures = false) {
    if (check_captures && !captures_match_pseudo_moves()) {
        *ok = false;
        return 0;
    }
    if (depth == 0) return 1;
    if (!generate_pseudo_moves(game, game_lists)) {
        *ok = false;
        return 0;
    }
    uint64_t nodes = 0;
    for (int i = game_lists.list_start[game.ply]; i < game_lists.list_start[game.ply + 1]; i++) {
        Move m = game_lists.moves[i];
        if (move_is_castling(m) && !castling_is_legal(game, m)) continue;
        Position &saved = saved_positions[game.ply];
        saved = game;
        make_move(game, m);
        if (!board_is_consistent(game)) *ok = false;
        bool illegal = square_attacked(game, game.king_square[game.opponent], game.side) != 0;
        if (illegal) {
            // The next generation must see the king that can be taken.
            if (generate_pseudo_moves(game, game_lists) != 0 || game_lists.list_start[game.ply + 1] != game_lists.list_start[game.ply])
                *ok = false;
            if (check_captures && !captures_match_pseudo_moves()) *ok = false;
        } else {
            nodes += perft_walk(depth - 1, ok, check_captures);
        }
        unmake_move(game, m);
        if (memcmp(&saved, &game, sizeof game) != 0) *ok = false;
        if (!*ok) {
            ADD_FAILURE() << "first fault at ply " << game.ply << " after move word " << std::hex << m;
            return nodes;
        }
    }
    return nodes;
}

class PerftTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        records = read_perft_table(PELGRIN_TEST_DATA "/perft.txt");
        ASSERT_FALSE(records.empty()) << "no perft data";
    }
    std::vector<PerftRecord> records;
};

TEST_F(PerftTest, LegalGeneratorMatchesReferenceCounts) {
    for (const PerftRecord &r : records) {
        SCOPED_TRACE(r.fen);
        set_position(r.fen.c_str());
        for (size_t d = 1; d <= r.counts.size() && r.counts[d - 1] <= PERFT_TABLE_NODE_CAP; d++)
            ASSERT_EQ(perft_legal(int(d)), r.counts[d - 1]) << "depth " << d;
    }
}

TEST_F(PerftTest, PseudoLegalWalkRestoresEveryNode) {
    for (const PerftRecord &r : records) {
        SCOPED_TRACE(r.fen);
        set_position(r.fen.c_str());
        Position start = game;
        for (size_t d = 1; d <= r.counts.size() && r.counts[d - 1] <= WALK_NODE_CAP; d++) {
            bool ok = true;
            ASSERT_EQ(perft_walk(int(d), &ok), r.counts[d - 1]) << "depth " << d;
            ASSERT_TRUE(ok) << "depth " << d;
        }
        EXPECT_EQ(memcmp(&start, &game, sizeof game), 0);
        EXPECT_EQ(game.ply, 0);
    }
}

TEST_F(PerftTest, CaptureGeneratorMatchesThePseudoLegalListAtEveryNode) {
    for (const PerftRecord &r : records) {
        SCOPED_TRACE(r.fen);
        set_position(r.fen.c_str());
        for (size_t d = 1; d <= r.counts.size() && r.counts[d - 1] <= WALK_NODE_CAP; d++) {
            bool ok = true;
            ASSERT_EQ(perft_walk(int(d), &ok, true), r.counts[d - 1]) << "depth " << d;
            ASSERT_TRUE(ok) << "depth " << d;
        }
    }
}

}  // namespace
