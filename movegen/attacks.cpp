// Attack and check tests. The tables indexed by the 0x88 difference of two
// squares tell whether a piece type can reach one square from the other; the
// attack test itself asks the same question of all pieces of a colour at once,
// on bit sets of squares (bit s for square s) kept by the Position.
#include "movegen/movegen.h"

int32_t attack_mask[239];
int32_t attack_step[239];

constexpr int DIFF_OFFSET = 119;

// Squares reached in one step by a knight and a king; squares from which a
// pawn of each colour attacks a square; the lines of a bishop and a rook on an
// empty board; the squares strictly between two squares on one line.
static uint64_t knight_reach[64], king_reach[64];
static uint64_t pawn_attack_origins[2][64];
static uint64_t diagonal_lines[64], straight_lines[64];
uint64_t squares_between[64][64];
int8_t step_direction[64][64];

static void init_attack_bits() {
    for (int sq = 0; sq < 64; sq++) {
        int x = to_0x88(sq);
        for (int t = 0; t < 64; t++) step_direction[sq][t] = -1;
        for (int i = 0; i < 16; i++)
            for (int y = x + direction[i]; !off_board_0x88(y); y += direction[i]) {
                step_direction[sq][from_0x88(y)] = int8_t(i);
                if (i >= 8) break;
            }
        for (int i = direction_first[KNIGHT]; i <= direction_last[KNIGHT]; i++)
            if (!off_board_0x88(x + direction[i])) knight_reach[sq] |= square_bit(from_0x88(x + direction[i]));
        for (int i = direction_first[KING]; i <= direction_last[KING]; i++) {
            int d = direction[i];
            if (off_board_0x88(x + d)) continue;
            king_reach[sq] |= square_bit(from_0x88(x + d));
            uint64_t between = 0;
            for (int y = x + d; !off_board_0x88(y); y += d) {
                int t = from_0x88(y);
                squares_between[sq][t] = between;
                between |= square_bit(t);
                // Directions 0-3 are files and ranks, 4-7 diagonals.
                if (i < 4) straight_lines[sq] |= square_bit(t);
                else diagonal_lines[sq] |= square_bit(t);
            }
        }
        // A white pawn attacks towards row 0, so it stands one row below the
        // square it attacks; a black pawn one row above.
        for (int side = -1; side <= 1; side += 2) {
            if (!off_board_0x88(x + 16 + side)) pawn_attack_origins[WHITE][sq] |= square_bit(from_0x88(x + 16 + side));
            if (!off_board_0x88(x - 16 + side)) pawn_attack_origins[BLACK][sq] |= square_bit(from_0x88(x - 16 + side));
        }
    }
}

void init_attack_tables() {
    init_attack_bits();
    for (int type = KNIGHT; type <= KING; type++)
        for (int i = direction_first[type]; i <= direction_last[type]; i++) {
            int d = direction[i];
            for (int k = 1; k <= 7; k++) {
                int x = k * d + DIFF_OFFSET;
                attack_mask[x] |= 1 << type;
                // The bishop's first diagonal step is also a pawn capture; the
                // rows decide which colour's pawn it is.
                if (type == BISHOP && k == 1) attack_mask[x] |= 1 << PAWN;
                if (!piece_slides[type]) break;
                attack_step[x] = d;
            }
        }
}

// Pawns, knights and the king by one table read each; a bishop, rook or queen
// on a line through the square attacks it when nothing stands between.
bool square_attacked(const Position &pos, int square, int colour) {
    const uint64_t *own = pos.piece_bits[colour];
    if ((pawn_attack_origins[colour][square] & own[PAWN]) || (knight_reach[square] & own[KNIGHT]) ||
        (king_reach[square] & own[KING]))
        return true;
    uint64_t sliders = (diagonal_lines[square] & (own[BISHOP] | own[QUEEN])) |
                       (straight_lines[square] & (own[ROOK] | own[QUEEN]));
    for (; sliders; sliders &= sliders - 1)
        if (!(squares_between[square][__builtin_ctzll(sliders)] & pos.occupied_bits)) return true;
    return false;
}

// The attack test on a board changed by a move not yet made: occupied is the
// changed occupancy, taken the square of a captured piece (0 when none), which
// no longer attacks.
static bool square_attacked_on(const Position &pos, int square, int colour, uint64_t occupied, uint64_t taken) {
    const uint64_t *own = pos.piece_bits[colour];
    if ((pawn_attack_origins[colour][square] & own[PAWN] & ~taken) ||
        (knight_reach[square] & own[KNIGHT] & ~taken) || (king_reach[square] & own[KING]))
        return true;
    uint64_t sliders = ((diagonal_lines[square] & (own[BISHOP] | own[QUEEN])) |
                        (straight_lines[square] & (own[ROOK] | own[QUEEN]))) & ~taken;
    for (; sliders; sliders &= sliders - 1)
        if (!(squares_between[square][__builtin_ctzll(sliders)] & occupied)) return true;
    return false;
}

bool move_leaves_king_attacked(const Position &pos, Move m) {
    const int us = pos.side, from = move_from(m), to = move_to(m);
    uint64_t occupied = (pos.occupied_bits & ~square_bit(from)) | square_bit(to);
    uint64_t taken = 0;
    if (move_is_capture(m)) {
        int victim = move_is_en_passant(m) ? to - pawn_step[us] : to;
        taken = square_bit(victim);
        if (victim != to) occupied &= ~taken;
    }
    int king = move_placed(m) == KING && !move_is_promotion(m) ? to : pos.king_square[us];
    return square_attacked_on(pos, king, pos.opponent, occupied, taken);
}

bool in_check(const Position &pos) { return square_attacked(pos, pos.king_square[pos.side], pos.opponent); }

bool castling_is_legal(const Position &pos, Move m) {
    int s = pos.side, e = pos.opponent;
    int k = pos.king_square[s];
    int h = castling_home[s].king;
    int kingside_right = castling_home[s].kingside_right;
    int queenside_right = castling_home[s].queenside_right;

    if ((m & MOVE_KINGSIDE) && (pos.castling & kingside_right) && k == h && pos.piece[k + 1] == NO_PIECE &&
        pos.piece[k + 2] == NO_PIECE && pos.piece[k + 3] == ROOK && pos.colour[k + 3] == s &&
        !square_attacked(pos, k, e) && !square_attacked(pos, k + 1, e) && !square_attacked(pos, k + 2, e))
        return true;
    // The b-file square must be empty but may be attacked.
    if ((m & MOVE_QUEENSIDE) && (pos.castling & queenside_right) && k == h && pos.piece[k - 1] == NO_PIECE &&
        pos.piece[k - 2] == NO_PIECE && pos.piece[k - 3] == NO_PIECE && pos.piece[k - 4] == ROOK &&
        pos.colour[k - 4] == s && !square_attacked(pos, k, e) && !square_attacked(pos, k - 1, e) &&
        !square_attacked(pos, k - 2, e))
        return true;
    return false;
}
