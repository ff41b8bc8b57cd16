// King safety: attacks around the king, shield pawns, flight squares, enemy
// levers and lines toward the king, castling; scaled by the phase so that it
// fades as the opponent's pieces disappear.
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

constexpr int shield_value[8] = {4, 6, 2, 0, 0, 2, 6, 4};


static inline bool holds(const Position &pos, int square, int type, int colour) {
    return pos.piece[square] == type && pos.colour[square] == colour;
}

bool can_castle_kingside(const Position &pos, int colour) {
    const CastlingHome &home = castling_home[colour];
    return pos.king_square[colour] == home.king && holds(pos, home.kingside_rook, ROOK, colour) &&
           (pos.castling & home.kingside_right);
}

bool can_castle_queenside(const Position &pos, int colour) {
    const CastlingHome &home = castling_home[colour];
    return pos.king_square[colour] == home.king && holds(pos, home.queenside_rook, ROOK, colour) &&
           (pos.castling & home.queenside_right);
}

// The rows in front of a king on each row, toward the enemy: where its shield pawns stand.
struct RowsAhead {
    uint64_t squares[2][8];
};

static constexpr RowsAhead build_rows_ahead() {
    RowsAhead rows{};
    for (int row = 0; row < 8; row++)
        for (int square = 0; square < 64; square++) {
            if (square >> 3 < row) rows.squares[WHITE][row] |= uint64_t(1) << square;
            if (square >> 3 > row) rows.squares[BLACK][row] |= uint64_t(1) << square;
        }
    return rows;
}

static constexpr RowsAhead rows_ahead = build_rows_ahead();

// Squares on the king's lines, up to and including the first occupied
// square, that are not the enemy's own and that the enemy's sliders of the
// given sets reach.
static int king_line_threats(const AttackSets &their, uint64_t lines, uint64_t sliders_reach) {
    return bits_count_few(lines & ~their.pieces & sliders_reach);
}

int king_safety(const Position &pos, const EvalState &ev, int colour, double phase) {
    const int us = colour, them = colour ^ 1;
    const int king = pos.king_square[us], king_row = square_row(king), king_file = square_file(king);
    const int step = pawn_step[us];
    const int32_t *enemy = pos.piece_count[them];
    const AttackSets &their = ev.attacks[them];
    if (phase == 0.0) return 0;

    // The king's neighbourhood
    const uint64_t around = reach_bits.piece[KING][king], shield_pawns = around & pos.piece_bits[us][PAWN];
    const uint64_t unattacked = ~(their.count[0] | their.count[1] | their.count[2] | their.count[3]);
    int score = -attack_count_sum(their, around);
    const int free = bits_count(around & ~pos.occupied_bits & unattacked);
    const bool near_pawn = shield_pawns != 0;
    int shield = 0;
    for (uint64_t bits = shield_pawns & rows_ahead.squares[us][king_row]; bits; bits &= bits - 1) {
        shield++;
        score += shield_value[square_file(square_first(bits))];
    }
    // Pawn cover
    if (!near_pawn) score -= 4;
    if (shield == 0) score -= 8;
    if (pos.pawns_on_file[us][king_file] == 0) score -= 4;

    // Threats: levers and storm
    int threats = 0;
    const int front = king + step;
    if (enemy[PAWN] > 0 && front >= 0 && front < 64) {
        // An enemy pawn guarding the square in front stands one row beyond it,
        // so the squares read here are on the board.
        if (their.by_type[PAWN] & square_bit(front)) {
            if (king_file > 0 && pos.piece[front - 1] == NO_PIECE && holds(pos, front - 1 + step, PAWN, them))
                threats++;
            if (king_file < 7 && pos.piece[front + 1] == NO_PIECE && holds(pos, front + 1 + step, PAWN, them))
                threats++;
        }
        if (king_file > 0 && (their.by_type[PAWN] & square_bit(front - 1)) && pos.colour[front - 1] == us) threats++;
        if (king_file < 7 && (their.by_type[PAWN] & square_bit(front + 1)) && pos.colour[front + 1] == us) threats++;
    }
    // Threats: diagonals, files and ranks
    if (enemy[BISHOP] > 0 || enemy[QUEEN] > 0)
        threats += king_line_threats(their, diagonal_reach(king, pos.occupied_bits),
                                     their.by_type[BISHOP] | their.by_type[QUEEN]);
    if (enemy[ROOK] > 0 || enemy[QUEEN] > 0)
        threats += king_line_threats(their, straight_reach(king, pos.occupied_bits),
                                     their.by_type[ROOK] | their.by_type[QUEEN]);
    // Threats: knight squares
    if (enemy[KNIGHT] > 0) {
        const int jumps = bits_count_few(reach_bits.piece[KNIGHT][king] & ~their.pieces & their.by_type[KNIGHT]);
        threats += jumps;
        if (free == 0) score -= 8 * jumps;
    }
    // Flight squares
    if (free == 0) score -= threats > 0 ? 12 : 4;
    else if (free == 1) score -= 2;
    else if (free == 2) score -= 1;
    score -= 4 * threats < 32 ? 4 * threats : 32;
    // Castling rights lost while the enemy queen is on the board
    if (enemy[QUEEN] > 0 && pos.castlings_made[us] == 0) {
        int queenside = can_castle_queenside(pos, us), kingside = can_castle_kingside(pos, us);
        if (!queenside) score -= 2;
        if (!kingside) score -= 4;
        if (!queenside && !kingside) score -= 12;
    }
    // Castled
    if (pos.castlings_made[us] != 0) score = king_file >= 5 ? int(score + 8 * phase) : int(score + 6 * phase);
    return int(score * phase);
}
