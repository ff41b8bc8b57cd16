// Piece-square tables: the geometry-built tables, the fixed pawn table and
// the king's phase blend.
#include <cstring>

#include "engine/engine.h"
#include "eval/eval.h"
#include "support/engine_fixture.h"

namespace {

// White's tables by rank 8 to 1, file a to h, as a square-indexed array.
constexpr int knight_table[64] = {
     8, 13, 17, 19, 19, 17, 13,  8,
    13, 17, 24, 26, 26, 24, 17, 13,
    15, 23, 31, 33, 33, 31, 23, 15,
    15, 23, 30, 34, 34, 30, 23, 15,
    14, 20, 27, 30, 30, 27, 20, 14,
    11, 16, 22, 24, 24, 22, 16, 11,
     7, 11, 15, 17, 17, 15, 11,  7,
     4,  7,  9, 10, 10,  9,  7,  4,
};
constexpr int bishop_table[64] = {
    19, 17, 16, 15, 15, 16, 17, 19,
    16, 22, 21, 20, 20, 21, 22, 16,
    15, 20, 26, 26, 26, 26, 20, 15,
    14, 19, 25, 32, 32, 25, 19, 14,
    15, 19, 25, 30, 30, 25, 19, 15,
    16, 20, 25, 23, 23, 25, 20, 16,
    17, 22, 19, 18, 18, 19, 22, 17,
    19, 16, 15, 14, 14, 15, 16, 19,
};
constexpr int queen_table[64] = {
    23, 24, 24, 24, 24, 24, 24, 23,
    23, 26, 27, 27, 27, 27, 26, 23,
    23, 26, 29, 29, 29, 29, 26, 23,
    23, 26, 29, 32, 32, 29, 26, 23,
    23, 26, 29, 31, 31, 29, 26, 23,
    23, 26, 28, 28, 28, 28, 26, 23,
    22, 25, 25, 25, 25, 25, 25, 22,
    22, 22, 22, 22, 22, 22, 22, 22,
};
constexpr int king_table[64] = {
    10, 17, 20, 21, 21, 20, 17, 10,
    16, 27, 32, 34, 34, 32, 27, 16,
    16, 28, 34, 36, 36, 34, 28, 16,
    14, 24, 29, 30, 30, 29, 24, 14,
    10, 18, 22, 23, 23, 22, 18, 10,
     7, 12, 15, 15, 15, 15, 12,  7,
     4,  7,  8,  9,  9,  8,  7,  4,
     1,  3,  3,  4,  4,  3,  3,  1,
};
constexpr int rook_rank_value[8] = {32, 31, 30, 29, 28, 28, 27, 26};   // by row, rank 8 first
constexpr int white_pawn_rows[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {12, 16, 24, 32, 32, 24, 16, 12},
    {12, 16, 24, 32, 32, 24, 16, 12},
    {8, 12, 16, 24, 24, 16, 12, 8},
    {6, 8, 12, 16, 16, 12, 8, 6},
    {6, 8, 2, 10, 10, 2, 8, 6},
    {4, 4, 4, 0, 0, 4, 4, 4},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

using EvalTablesTest = EngineTest;

TEST_F(EvalTablesTest, BuiltTablesMatchThePrintedOnesForBothColours) {
    struct Case {
        int type, scale;
        const int *table;
    };
    int rook_table[64];
    for (int q = 0; q < 64; q++) rook_table[q] = rook_rank_value[q / 8];
    const Case cases[] = {{KNIGHT, 34, knight_table}, {BISHOP, 32, bishop_table}, {ROOK, 32, rook_table},
                          {QUEEN, 32, queen_table},   {KING, 36, king_table}};
    for (const Case &c : cases) {
        int white[64], black[64];
        build_piece_table(c.type, WHITE, c.scale, white);
        build_piece_table(c.type, BLACK, c.scale, black);
        for (int q = 0; q < 64; q++) {
            EXPECT_EQ(white[q], c.table[q]) << "type " << c.type << " square " << square_name[q];
            EXPECT_EQ(black[q], c.table[q ^ 56]) << "type " << c.type << " square " << square_name[q];
        }
    }
}

TEST_F(EvalTablesTest, PreparedTablesHoldThePawnTableAndTheUnblendedPieces) {
    prepare_evaluation(game, eval_tables);
    for (int q = 0; q < 64; q++) {
        EXPECT_EQ(eval_tables.piece_square[WHITE][PAWN][q], white_pawn_rows[q / 8][q % 8]) << square_name[q];
        EXPECT_EQ(eval_tables.piece_square[BLACK][PAWN][q], white_pawn_rows[7 - q / 8][q % 8]) << square_name[q];
        EXPECT_EQ(eval_tables.piece_square[WHITE][KNIGHT][q], knight_table[q]);
        EXPECT_EQ(eval_tables.piece_square[BLACK][QUEEN][q], queen_table[q ^ 56]);
    }
    // Black's table for a piece on e5 equals white's for e4.
    EXPECT_EQ(eval_tables.piece_square[BLACK][BISHOP][28], eval_tables.piece_square[WHITE][BISHOP][36]);
}

// The white king's table after the blend, by the opponent's material.
TEST_F(EvalTablesTest, KingTableIsBlendedByThePhase) {
    struct Case {
        const char *fen;
        int rank1[8], rank4[8];
    };
    const Case cases[] = {
        // phase 1: the full set against white
        {"rnbqkbnr/pppppppp/8/8/8/8/4P3/4K3 w kq - 0 1",
         {-1, -3, -6, -8, -8, -6, -3, -1}, {-10, -18, -25, -27, -27, -25, -18, -10}},
        // phase 0.75: queen, two rooks and a bishop (14 + 12 + 4 = 30)
        {"r2qk2r/2b5/8/8/8/8/4P3/4K3 w - - 0 1",
         {0, -1, -3, -4, -4, -3, -1, 0}, {-5, -9, -12, -13, -13, -12, -9, -5}},
        // phase 0.5: queen and rook (20)
        {"3qk2r/8/8/8/8/8/4P3/4K3 w - - 0 1", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // phase 0.25: rook and bishop (10)
        {"4kb1r/8/8/8/8/8/4P3/4K3 w - - 0 1", {0, 1, 1, 2, 2, 1, 1, 0}, {5, 9, 11, 11, 11, 11, 9, 5}},
        // phase 0: king and pawns only
        {"4k3/pppp4/8/8/8/8/4P3/4K3 w - - 0 1", {1, 3, 3, 4, 4, 3, 3, 1}, {10, 18, 22, 23, 23, 22, 18, 10}},
        // no own pawns: unblended whatever the opponent has
        {"rnbqkbnr/pppppppp/8/8/8/8/8/4K3 w kq - 0 1", {1, 3, 3, 4, 4, 3, 3, 1}, {10, 18, 22, 23, 23, 22, 18, 10}},
    };
    for (const Case &c : cases) {
        set_position(c.fen);
        prepare_evaluation(game, eval_tables);
        for (int f = 0; f < 8; f++) {
            EXPECT_EQ(eval_tables.piece_square[WHITE][KING][56 + f], c.rank1[f]) << c.fen << " file " << f;
            EXPECT_EQ(eval_tables.piece_square[WHITE][KING][32 + f], c.rank4[f]) << c.fen << " file " << f;
        }
    }
}

// The start-up preparation runs before any position exists; it must then
// give the unblended tables, and preparing twice changes nothing.
TEST_F(EvalTablesTest, PreparationWithoutPiecesAndRepeatedPreparation) {
    Position saved = game;
    for (int c = WHITE; c <= BLACK; c++)
        for (int type = 0; type < 8; type++) game.piece_count[c][type] = 0;
    prepare_evaluation(game, eval_tables);
    for (int q = 0; q < 64; q++) EXPECT_EQ(eval_tables.piece_square[WHITE][KING][q], king_table[q]);
    game = saved;
    prepare_evaluation(game, eval_tables);
    int32_t first[2][8][64];
    memcpy(first, eval_tables.piece_square, sizeof first);
    prepare_evaluation(game, eval_tables);
    EXPECT_EQ(memcmp(first, eval_tables.piece_square, sizeof first), 0);
}

}  // namespace
