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

// Squares on the king's lines in directions first..last that the enemy's
// sliders of the given bits reach, up to the first occupied square.
static int king_line_threats(const Position &pos, const EvalState &ev, int king, int them, int first, int last,
                             uint32_t bits) {
    int threats = 0;
    for (int i = first; i <= last; i++) {
        for (const int8_t *ray = square_rays.square[king][i]; *ray >= 0; ray++) {
            int square = *ray;
            if (pos.colour[square] != them && (ev.attack_map[them][square] & bits)) threats++;
            if (pos.piece[square] != NO_PIECE) break;
        }
    }
    return threats;
}

int king_safety(const Position &pos, const EvalState &ev, int colour, double phase) {
    const int us = colour, them = colour ^ 1;
    const int king = pos.king_square[us], king_row = square_row(king), king_file = square_file(king);
    const int step = pawn_step[us];
    const int32_t *enemy = pos.piece_count[them];
    const uint32_t *their_attacks = ev.attack_map[them];
    if (phase == 0.0) return 0;

    // The king's neighbourhood
    int score = 0, free = 0, shield = 0;
    bool near_pawn = false;
    for (int i = direction_first[KING]; i <= direction_last[KING]; i++) {
        int square = square_rays.square[king][i][0];
        if (square < 0) continue;
        int count = int(their_attacks[square] & ATTACK_COUNT_MASK);
        score -= count;
        if (pos.piece[square] == NO_PIECE && count == 0) free++;
        if (holds(pos, square, PAWN, us)) {
            near_pawn = true;
            if (us == WHITE ? square_row(square) < king_row : square_row(square) > king_row) {
                shield++;
                score += shield_value[square_file(square)];
            }
        }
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
        if (their_attacks[front] & ATTACK_PAWN) {
            if (king_file > 0 && pos.piece[front - 1] == NO_PIECE && holds(pos, front - 1 + step, PAWN, them))
                threats++;
            if (king_file < 7 && pos.piece[front + 1] == NO_PIECE && holds(pos, front + 1 + step, PAWN, them))
                threats++;
        }
        if (king_file > 0 && (their_attacks[front - 1] & ATTACK_PAWN) && pos.colour[front - 1] == us) threats++;
        if (king_file < 7 && (their_attacks[front + 1] & ATTACK_PAWN) && pos.colour[front + 1] == us) threats++;
    }
    // Threats: diagonals, files and ranks
    if (enemy[BISHOP] > 0 || enemy[QUEEN] > 0)
        threats += king_line_threats(pos, ev, king, them, 4, 7, ATTACK_BISHOP | ATTACK_QUEEN);
    if (enemy[ROOK] > 0 || enemy[QUEEN] > 0)
        threats += king_line_threats(pos, ev, king, them, 0, 3, ATTACK_ROOK | ATTACK_QUEEN);
    // Threats: knight squares
    if (enemy[KNIGHT] > 0) {
        for (int i = direction_first[KNIGHT]; i <= direction_last[KNIGHT]; i++) {
            int square = square_rays.square[king][i][0];
            if (square < 0) continue;
            if (pos.colour[square] != them && (their_attacks[square] & ATTACK_KNIGHT)) {
                threats++;
                if (free == 0) score -= 8;
            }
        }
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
