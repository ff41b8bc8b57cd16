// The Position's counters and keys, make and unmake, and game moves.
#include <cstring>
#include <memory>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "support/engine_fixture.h"

namespace {

Move legal_move(const char *text) {
    Move m = 0;
    EXPECT_TRUE(parse_move_text(game, game_lists, text, &m)) << text;
    return m;
}

// A copy of the whole Position, kept off the stack.
std::unique_ptr<Position> snapshot() { return std::unique_ptr<Position>(new Position(game)); }

bool same_position(const Position &a) { return memcmp(&a, &game, sizeof game) == 0; }

using BoardTest = EngineTest;

TEST_F(BoardTest, StartPositionCounters) {
    constexpr int full_set = 8 * 1000 + 2 * 3000 + 2 * 3000 + 2 * 5000 + 10000 + 1000000;
    constexpr int counts[8] = {0, 8, 2, 2, 2, 1, 1, 0};
    for (int c = WHITE; c <= BLACK; c++) {
        EXPECT_EQ(game.material[c], full_set);
        for (int type = 0; type < 8; type++) EXPECT_EQ(game.piece_count[c][type], counts[type]);
        for (int file = 0; file < 8; file++) EXPECT_EQ(game.pawns_on_file[c][file], 1);
    }
    EXPECT_EQ(game.king_square[WHITE], 60);
    EXPECT_EQ(game.king_square[BLACK], 4);
    EXPECT_EQ(game.last_slot[WHITE], 15);
    EXPECT_EQ(game.last_slot[BLACK], 31);
    EXPECT_EQ(game.castling, 15);
    EXPECT_EQ(last_move(game), 0u);
    EXPECT_TRUE(board_is_consistent(game));
}

// The keys come from the generator started at state 1, five draws per key.
TEST_F(BoardTest, ZobristKeysFollowTheGeneratorFromStateOne) {
    uint32_t state = 1;
    auto draw = [&state]() {
        state = state * 214013u + 2531011u;
        return uint64_t((state >> 16) & 0x7fff);
    };
    for (int c = WHITE; c <= BLACK; c++) {
        for (int sq = 0; sq < 64; sq++) {
            EXPECT_EQ(zobrist[c][0][sq], 0u);
            EXPECT_EQ(zobrist[c][7][sq], 0u);
        }
        for (int type = PAWN; type <= KING; type++)
            for (int sq = 0; sq < 64; sq++) {
                uint64_t r1 = draw(), r2 = draw(), r3 = draw(), r4 = draw(), r5 = draw();
                ASSERT_EQ(zobrist[c][type][sq], (r1 << 60) ^ (r2 << 45) ^ (r3 << 30) ^ (r4 << 15) ^ r5)
                    << c << " " << type << " " << sq;
            }
    }
}

TEST(SquareFromText, ReadsOnlyTheFirstTwoCharacters) {
    struct Case {
        const char *text;
        int square;
    };
    constexpr Case cases[] = {
        {"a8", 0}, {"h8", 7}, {"a1", 56}, {"h1", 63}, {"e2e4", 52}, {"d6x", 19},
        {"i1", -1}, {"a9", -1}, {"E2", -1}, {"e", -1}, {"", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(square_from_text(c.text), c.square) << c.text;
}

TEST_F(BoardTest, PutPieceOnAnOccupiedSquareAborts) {
    EXPECT_DEATH(put_piece(game, KNIGHT, WHITE, 52, 20), "");
}

TEST_F(BoardTest, MoveForTheWrongSideAborts) {
    // e7e5 with white to move: the origin holds a black pawn.
    EXPECT_DEATH(make_move(game, move_make(12, 28, PAWN)), "");
}

// The checking build ends every make and unmake with the full recount, so a
// counter that disagrees with the board aborts at the next operation, however
// far from the squares that operation touches: here black's pawn count on the
// a-file, while white moves or passes.
TEST_F(BoardTest, CheckingBuildRecountsAfterEveryMakeAndUnmake) {
#ifndef PELGRIN_CHECKS
    GTEST_SKIP() << "needs the checking build (cmake -DPELGRIN_CHECKS=ON)";
#else
    struct Case {
        const char *operation;
        void (*run)();
    };
    static const Case cases[] = {
        {"make", [] {
             Move m = legal_move("e2e4");
             game.pawns_on_file[BLACK][0]--;
             make_move(game, m);
         }},
        {"unmake", [] {
             Move m = legal_move("e2e4");
             make_move(game, m);
             game.pawns_on_file[BLACK][0]--;
             unmake_move(game, m);
         }},
        {"null make", [] { game.pawns_on_file[BLACK][0]--; make_move(game, 0); }},
        {"null unmake", [] {
             make_move(game, 0);
             game.pawns_on_file[BLACK][0]--;
             unmake_move(game, 0);
         }},
        {"legality test of the generator", [] { game.pawns_on_file[BLACK][0]--; generate_moves(game, game_lists); }},
    };
    for (const Case &c : cases) EXPECT_DEATH(c.run(), "") << c.operation;
#endif
}

TEST_F(BoardTest, PawnPushChangesHashSideAndLine) {
    auto before = snapshot();
    Move m = legal_move("e2e4");
    make_move(game, m);
    EXPECT_EQ(game.hash, before->hash ^ zobrist[WHITE][PAWN][52] ^ zobrist[WHITE][PAWN][36]);
    EXPECT_EQ(game.side, BLACK);
    EXPECT_EQ(game.opponent, WHITE);
    EXPECT_EQ(game.line[1], m);
    EXPECT_EQ(game.line_hash[1], game.hash);
    EXPECT_EQ(game.ply, 1);
    EXPECT_EQ(last_move(game), m);
    EXPECT_TRUE(board_is_consistent(game));
    unmake_move(game, m);
    EXPECT_EQ(game.ply, 0);
    EXPECT_TRUE(same_position(*before));
}

// Each case makes one move and looks at what it changed; unmake must then
// restore the Position byte for byte.
struct MakeCase {
    const char *fen;
    const char *move;
    int castling_after;
    int material_change[2];
    int castlings_made_white;
    int vacated;            // a square other than the origin that the move empties, -1 if none
};

TEST_F(BoardTest, MakeAndUnmakeSpecialMoves) {
    constexpr MakeCase cases[] = {
        // Kingside castling: the rook goes h1-f1, both white rights go.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", 12, {0, 0}, 1, 63},
        // Queenside castling for black.
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", 3, {0, 0}, 0, 0},
        // En passant takes the pawn behind the destination.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 0, {0, -1000}, 0, 27},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "e4d3", 0, {-1000, 0}, 0, 35},
        // Promotion to a knight taking a rook on h8 clears black's kingside right.
        {"4k2r/6P1/8/8/8/8/8/4K3 w k -", "g7h8n", 0, {-1000 + 3000, -5000}, 0, -1},
        // A rook captured on its own corner clears that right only.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1a8", 2 | 8, {0, -5000}, 0, -1},
        // A rook taken on a corner of the other colour clears nothing: only
        // the taken side's corners stand for its rights.
        {"4k3/8/8/8/8/8/R7/r3K3 w Q -", "a2a1", 1, {0, -5000}, 0, -1},
        // A pawn that captures changes file: both colours' pawn counts move.
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", 0, {0, -1000}, 0, -1},
        // A king move clears both rights of its side.
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8d8", 3, {0, 0}, 0, -1},
    };
    for (const MakeCase &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        set_position(c.fen);
        auto before = snapshot();
        Move m = legal_move(c.move);
        make_move(game, m);
        EXPECT_TRUE(board_is_consistent(game));
        EXPECT_EQ(game.castling, c.castling_after);
        EXPECT_EQ(game.material[WHITE] - before->material[WHITE], c.material_change[WHITE]);
        EXPECT_EQ(game.material[BLACK] - before->material[BLACK], c.material_change[BLACK]);
        EXPECT_EQ(game.castlings_made[WHITE], c.castlings_made_white);
        EXPECT_EQ(game.undo[1].castling_before, before->castling);
        if (c.vacated >= 0) {
            EXPECT_EQ(game.piece[c.vacated], NO_PIECE);
        }
        unmake_move(game, m);
        EXPECT_TRUE(same_position(*before));
    }
}

TEST_F(BoardTest, EnPassantUpdatesBothPawnFiles) {
    set_position("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
    make_move(game, legal_move("e5d6"));
    EXPECT_EQ(game.pawns_on_file[WHITE][4], 0);
    EXPECT_EQ(game.pawns_on_file[WHITE][3], 1);
    EXPECT_EQ(game.pawns_on_file[BLACK][3], 0);
}

// A rook of the side to move leaving any corner gives up that corner's right,
// even a corner of the other colour.
TEST_F(BoardTest, RookLeavingAnyCornerClearsItsRight) {
    set_position("R2nk3/8/8/8/8/8/8/4K3 w q -");
    make_move(game, legal_move("a8a7"));
    EXPECT_EQ(game.castling, 0);
}

TEST_F(BoardTest, NullMoveChangesOnlyHashSideAndLine) {
    auto before = snapshot();
    make_move(game, 0);
    EXPECT_EQ(game.hash, before->hash ^ zobrist[WHITE][PAWN][0]);
    EXPECT_EQ(game.side, BLACK);
    EXPECT_EQ(game.line[1], 0u);
    EXPECT_EQ(game.line_hash[1], game.hash);
    EXPECT_TRUE(board_is_consistent(game));
    unmake_move(game, 0);
    EXPECT_TRUE(same_position(*before));
}

TEST_F(BoardTest, PlayMoveAdvancesTheGameAndStopsAtTheLimit) {
    // Knights shuffling out and back: as many legal moves as the line holds.
    const char *shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < MAX_GAME_MOVES; i++) {
        Move m = legal_move(shuffle[i % 4]);
        ASSERT_TRUE(play_move(game, m)) << i;
        ASSERT_EQ(game.ply, 0);
        ASSERT_EQ(game.game_ply, i + 1);
        ASSERT_EQ(game.line_length, i + 1);
        ASSERT_EQ(game.line[i + 1], m);
    }
    EXPECT_TRUE(board_is_consistent(game));
    auto before = snapshot();
    EXPECT_FALSE(play_move(game, legal_move("g1f3")));
    EXPECT_EQ(game.ply, 0);
    EXPECT_TRUE(same_position(*before));
}

TEST_F(BoardTest, PlayMoveDiscardsMovesKeptForRedo) {
    ASSERT_TRUE(play_move(game, legal_move("e2e4")));
    ASSERT_TRUE(play_move(game, legal_move("e7e5")));
    game.line_length = 5;   // as if moves had been taken back
    ASSERT_TRUE(play_move(game, legal_move("g1f3")));
    EXPECT_EQ(game.game_ply, 3);
    EXPECT_EQ(game.line_length, 3);
}

}  // namespace
