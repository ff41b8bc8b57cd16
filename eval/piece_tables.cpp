// Piece-square tables. Knight to king tables come from the geometry of the
// piece's moves (a square is worth more the further forward the squares it
// reaches); the pawn table is fixed; the king's table is then blended by the
// phase of the game at the root of the search.
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"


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
    int value[64], sum[64];
    for (int square = 0; square < 64; square++) {
        value[square] = colour == WHITE ? 7 - square_row(square) : square_row(square);
        sum[square] = 0;
    }
    int largest = 0;
    // Three passes of propagation; each pass reads the values of the one before.
    for (int pass = 0; pass < 3; pass++) {
        for (int square = 0; square < 64; square++) {
            for (int i = direction_first[type]; i <= direction_last[type]; i++) {
                for (int x = to_0x88(square) + direction[i]; !off_board_0x88(x); x += direction[i]) {
                    sum[square] += value[from_0x88(x)];
                    if (sum[square] > largest) largest = sum[square];
                    if (!piece_slides[type]) break;
                }
            }
        }
        for (int square = 0; square < 64; square++) value[square] = sum[square];
    }
    for (int square = 0; square < 64; square++) out[square] = largest > 0 ? value[square] * scale / largest : 0;
}

void prepare_evaluation(const Position &pos, EvalState &ev) {
    // New tables: the cached scores of the old ones no longer hold.
    eval_cache_allocate(ev);
    eval_cache_clear(ev);
    for (int colour = WHITE; colour <= BLACK; colour++)
        for (int type = KNIGHT; type <= KING; type++)
            build_piece_table(type, colour, piece_table_scale[type], ev.piece_square[colour][type]);
    for (int square = 0; square < 64; square++) {
        ev.piece_square[BLACK][PAWN][square] = pawn_table[square];
        ev.piece_square[WHITE][PAWN][square] = pawn_table[63 - square];
    }
    // King blend: with many enemy pieces the table turns over and the king
    // keeps to its own back rank; a colour without pawns always centralises.
    for (int colour = WHITE; colour <= BLACK; colour++) {
        double phase = pos.piece_count[colour][PAWN] == 0 ? 0.0 : opponent_phase(pos, colour);
        for (int square = 0; square < 64; square++) {
            int value = ev.piece_square[colour][KING][square];
            if (phase > 0.5) value += king_file_bonus[square_file(square)];
            ev.piece_square[colour][KING][square] = int((0 - value) * phase + value * (1 - phase));
        }
    }
}
