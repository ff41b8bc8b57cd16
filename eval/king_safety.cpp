// King safety: attacks around the king, shield pawns, flight squares, enemy
// levers and lines toward the king, castling; scaled by the phase so that it
// fades as the opponent's pieces disappear.
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

constexpr int shield_value[8] = {4, 6, 2, 0, 0, 2, 6, 4};

constexpr int king_home[2] = {60, 4};
constexpr int kingside_right[2] = {CASTLE_WHITE_KINGSIDE, CASTLE_BLACK_KINGSIDE};
constexpr int queenside_right[2] = {CASTLE_WHITE_QUEENSIDE, CASTLE_BLACK_QUEENSIDE};

static inline bool holds(int sq, int type, int colour) {
    return pos.piece[sq] == type && pos.colour[sq] == colour;
}

int can_castle_kingside(int colour) {
    int h = king_home[colour];
    return pos.king_square[colour] == h && holds(h + 3, ROOK, colour) && (pos.castling & kingside_right[colour]);
}

int can_castle_queenside(int colour) {
    int h = king_home[colour];
    return pos.king_square[colour] == h && holds(h - 4, ROOK, colour) && (pos.castling & queenside_right[colour]);
}

// Squares on the king's lines in directions first..last that the enemy's
// sliders of the given bits reach, up to the first occupied square.
static int king_line_threats(int king, int them, int first, int last, uint32_t bits) {
    int threats = 0;
    for (int i = first; i <= last; i++) {
        for (const int8_t *ray = square_rays.square[king][i]; *ray >= 0; ray++) {
            int square = *ray;
            if (pos.colour[square] != them && (attack_map[them][square] & bits)) threats++;
            if (pos.piece[square] != NO_PIECE) break;
        }
    }
    return threats;
}

int king_safety(int colour) {
    const int v = colour, e = colour ^ 1;
    const int king = pos.king_square[v], rk = square_row(king), fk = square_file(king);
    const int step = pawn_step[v];
    const int32_t *enemy = pos.piece_count[e];
    const uint32_t *ew = attack_map[e];
    double x = opponent_phase(v);
    if (x == 0.0) return 0;

    // The king's neighbourhood
    int h = 0, free = 0, shield = 0;
    bool near_pawn = false;
    const int kx = to_0x88(king);
    for (int i = direction_first[KING]; i <= direction_last[KING]; i++) {
        if (off_board_0x88(kx + direction[i])) continue;
        int t = from_0x88(kx + direction[i]);
        int count = int(ew[t] & ATTACK_COUNT_MASK);
        h -= count;
        if (pos.piece[t] == NO_PIECE && count == 0) free++;
        if (holds(t, PAWN, v)) {
            near_pawn = true;
            if (v == WHITE ? square_row(t) < rk : square_row(t) > rk) {
                shield++;
                h += shield_value[square_file(t)];
            }
        }
    }
    // Pawn cover
    if (!near_pawn) h -= 4;
    if (shield == 0) h -= 8;
    if (pos.pawns_on_file[v][fk] == 0) h -= 4;

    // Threats: levers and storm
    int l = 0;
    const int front = king + step;
    if (enemy[PAWN] > 0 && front >= 0 && front < 64) {
        // An enemy pawn guarding the square in front stands one row beyond it,
        // so the squares read here are on the board.
        if (ew[front] & ATTACK_PAWN) {
            if (fk > 0 && pos.piece[front - 1] == NO_PIECE && holds(front - 1 + step, PAWN, e)) l++;
            if (fk < 7 && pos.piece[front + 1] == NO_PIECE && holds(front + 1 + step, PAWN, e)) l++;
        }
        if (fk > 0 && (ew[front - 1] & ATTACK_PAWN) && pos.colour[front - 1] == v) l++;
        if (fk < 7 && (ew[front + 1] & ATTACK_PAWN) && pos.colour[front + 1] == v) l++;
    }
    // Threats: diagonals, files and ranks
    if (enemy[BISHOP] > 0 || enemy[QUEEN] > 0) l += king_line_threats(king, e, 4, 7, ATTACK_BISHOP | ATTACK_QUEEN);
    if (enemy[ROOK] > 0 || enemy[QUEEN] > 0) l += king_line_threats(king, e, 0, 3, ATTACK_ROOK | ATTACK_QUEEN);
    // Threats: knight squares
    if (enemy[KNIGHT] > 0) {
        for (int i = direction_first[KNIGHT]; i <= direction_last[KNIGHT]; i++) {
            if (off_board_0x88(kx + direction[i])) continue;
            int t = from_0x88(kx + direction[i]);
            if (pos.colour[t] != e && (ew[t] & ATTACK_KNIGHT)) {
                l++;
                if (free == 0) h -= 8;
            }
        }
    }
    // Flight squares
    if (free == 0) h -= l > 0 ? 12 : 4;
    else if (free == 1) h -= 2;
    else if (free == 2) h -= 1;
    h -= 4 * l < 32 ? 4 * l : 32;
    // Castling rights lost while the enemy queen is on the board
    if (enemy[QUEEN] > 0 && pos.castlings_made[v] == 0) {
        int queenside = can_castle_queenside(v), kingside = can_castle_kingside(v);
        if (!queenside) h -= 2;
        if (!kingside) h -= 4;
        if (!queenside && !kingside) h -= 12;
    }
    // Castled
    if (pos.castlings_made[v] != 0) h = fk >= 5 ? int(h + 8 * x) : int(h + 6 * x);
    return int(h * x);
}
