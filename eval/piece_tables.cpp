// Piece-square tables. Knight to king tables come from the geometry of the
// piece's moves (a square is worth more the further forward the squares it
// reaches); the pawn table is fixed; the king's table is then blended by the
// phase of the game at the root of the search.
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

int32_t piece_square[2][8][64];

// Largest value of the built table of each type.
constexpr int piece_table_scale[8] = {0, 32, 34, 32, 32, 32, 36, 0};

constexpr int king_file_bonus[8] = {0, 0, 3, 4, 4, 3, 0, 0};

// Black's value of a pawn on each square; white reads it from the other end.
constexpr int pawn_table[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
     4,  4,  4,  0,  0,  4,  4,  4,
     6,  8,  2, 10, 10,  2,  8,  6,
     6,  8, 12, 16, 16, 12,  8,  6,
     8, 12, 16, 24, 24, 16, 12,  8,
    12, 16, 24, 32, 32, 24, 16, 12,
    12, 16, 24, 32, 32, 24, 16, 12,
     0,  0,  0,  0,  0,  0,  0,  0,
};

void build_piece_table(int type, int colour, int scale, int out[64]) {
    int a[64], sum[64];
    for (int q = 0; q < 64; q++) {
        a[q] = colour == WHITE ? 7 - square_row(q) : square_row(q);
        sum[q] = 0;
    }
    int m = 0;
    // Three passes of propagation; each pass reads the values of the one before.
    for (int pass = 0; pass < 3; pass++) {
        for (int q = 0; q < 64; q++) {
            for (int i = direction_first[type]; i <= direction_last[type]; i++) {
                for (int y = to_0x88(q) + direction[i]; !off_board_0x88(y); y += direction[i]) {
                    sum[q] += a[from_0x88(y)];
                    if (sum[q] > m) m = sum[q];
                    if (!piece_slides[type]) break;
                }
            }
        }
        for (int q = 0; q < 64; q++) a[q] = sum[q];
    }
    for (int q = 0; q < 64; q++) out[q] = m > 0 ? a[q] * scale / m : 0;
}

void prepare_evaluation() {
    // New tables: the cached scores of the old ones no longer hold.
    eval_cache_clear();
    for (int v = WHITE; v <= BLACK; v++)
        for (int type = KNIGHT; type <= KING; type++)
            build_piece_table(type, v, piece_table_scale[type], piece_square[v][type]);
    for (int q = 0; q < 64; q++) {
        piece_square[BLACK][PAWN][q] = pawn_table[q];
        piece_square[WHITE][PAWN][q] = pawn_table[63 - q];
    }
    // King blend: with many enemy pieces the table turns over and the king
    // keeps to its own back rank; a colour without pawns always centralises.
    for (int v = WHITE; v <= BLACK; v++) {
        double x = pos.piece_count[v][PAWN] == 0 ? 0.0 : opponent_phase(v);
        for (int q = 0; q < 64; q++) {
            int val = piece_square[v][KING][q];
            if (x > 0.5) val += king_file_bonus[square_file(q)];
            piece_square[v][KING][q] = int((0 - val) * x + val * (1 - x));
        }
    }
}
