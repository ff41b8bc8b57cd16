// Knight, bishop, rook and queen terms: outposts, a fixed per-type base and
// each type's own terms, with slider mobility and the pins, skewers and
// discovered attacks on the slider's lines.
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

constexpr int pin_value[8] = {0, 1, 3, 3, 5, 10, 20, 0};

// 2 on the two long diagonals, 1 on the diagonals beside them.
constexpr int long_diagonal[64] = {
    2, 1, 0, 0, 0, 0, 1, 2,
    1, 2, 1, 0, 0, 1, 2, 1,
    0, 1, 2, 1, 1, 2, 1, 0,
    0, 0, 1, 2, 2, 1, 0, 0,
    0, 0, 1, 2, 2, 1, 0, 0,
    0, 1, 2, 1, 1, 2, 1, 0,
    1, 2, 1, 0, 0, 1, 2, 1,
    2, 1, 0, 0, 0, 0, 1, 2,
};

int square_distance(int a, int b) {
    int rows = std::abs(square_row(a) - square_row(b));
    int files = std::abs(square_file(a) - square_file(b));
    return rows > files ? rows : files;
}

// The number of squares of each ray of the list (directions 0-7), and the
// king's distance between two squares.
struct SliderGeometry {
    int8_t ray_length[64][8];
    int8_t distance[64][64];
};

static constexpr SliderGeometry build_slider_geometry() {
    SliderGeometry g{};
    for (int a = 0; a < 64; a++) {
        for (int i = 0; i < 8; i++) {
            int n = 0;
            while (n < 8 && square_rays.square[a][i][n] >= 0) n++;
            g.ray_length[a][i] = int8_t(n);
        }
        for (int b = 0; b < 64; b++) {
            int rows = (a >> 3) - (b >> 3), files = (a & 7) - (b & 7);
            rows = rows < 0 ? -rows : rows;
            files = files < 0 ? -files : files;
            g.distance[a][b] = int8_t(rows > files ? rows : files);
        }
    }
    return g;
}

static constexpr SliderGeometry slider_geometry = build_slider_geometry();

// Each line from the bit sets: the empty squares up to the first piece (or
// the edge) count as mobility, and the first two pieces on the line decide
// the pins, skewers and discovered attacks.
int slider_activity(const Position &pos, const EvalState &ev, int square, int type, int colour) {
    const int us = colour, them = colour ^ 1;
    int mobility = 0, lines = 0;
    for (int i = direction_first[type]; i <= direction_last[type]; i++) {
        uint64_t blockers = reach_bits.ray[square][i] & pos.occupied_bits;
        if (!blockers) {
            mobility += slider_geometry.ray_length[square][i];
            continue;
        }
        int first = nearest_on_ray(blockers, i);
        mobility += slider_geometry.distance[square][first] - 1;
        if (pos.piece[first] == PAWN || pos.piece[first] == KING) continue;
        // The piece behind it
        blockers ^= square_bit(first);
        if (!blockers) continue;
        int second = nearest_on_ray(blockers, i);
        int target = pos.piece[second];
        if (pos.colour[second] != them || (pin_value[target] <= pin_value[type] && (ev.attacks[them].any & square_bit(second))))
            continue;
        if (pos.colour[first] == us)
            lines += target == KING ? 8 : 6;   // discovered attack
        else if (target != KING)
            lines += 8;                         // pin or skewer
        else
            lines += (ev.attacks[us].by_type[PAWN] & square_bit(first)) ? 16 : 12;
    }
    return mobility > 0 ? lines + mobility / 3 : lines - 3;
}

int slider_line_term(const Position &pos, EvalState &ev, int colour, int origin, int type, int first, int second) {
    const int target = pos.piece[second];
    int value;
    if (pos.colour[first] == colour)
        value = target == KING ? 8 : 6;   // discovered attack
    else if (target != KING)
        value = 8;                        // pin or skewer
    else
        value = (ev.attacks[colour].by_type[PAWN] & square_bit(first)) ? 16 : 12;
    if (pin_value[target] > pin_value[type]) return value;
    ev.pending_lines[ev.pending_line_count++] = PendingLine{int8_t(origin), int8_t(second), int8_t(value), int8_t(colour)};
    return 0;
}

#ifdef PELGRIN_CHECKS
constexpr bool CHECK_SLIDER_ACTIVITY = true;
#else
constexpr bool CHECK_SLIDER_ACTIVITY = false;
#endif

// An own pawn defends the piece in the opponent's half.
static int outpost(const Position &pos, const EvalState &ev, int us, int square) {
    int score = pos.pawns_on_file[us][square_file(square)] == 0 ? 2 : 1;
    const uint64_t file_ahead = square_bit(square) | file_fronts.squares[us][square];
    return ev.attacks[us ^ 1].by_type[PAWN] & file_ahead ? score : score + 2;
}

int piece_terms(const Position &pos, const EvalState &ev, int colour, int square, int type, int score,
                double phase) {
    const int us = colour, them = colour ^ 1, file = square_file(square), row = square_row(square);
    const uint64_t *own = ev.attacks[us].by_type, bit = square_bit(square);
    const int32_t *count = pos.piece_count[us];

    if (CHECK_SLIDER_ACTIVITY && type != KNIGHT) ensure(ev.activity[square] == slider_activity(pos, ev, square, type, us));

    // Outpost
    if ((own[PAWN] & bit) && far_half[row] == us) score += outpost(pos, ev, us, square);

    switch (type) {
    case KNIGHT:
        score += 42;
        if (own[KNIGHT] & bit) score += 1;
        if (square_distance(square, pos.king_square[them]) <= 3) score += 4;
        score += (pos.piece_count[WHITE][PAWN] + pos.piece_count[BLACK][PAWN]) / 2;
        break;
    case BISHOP:
        score += 60 + ev.activity[square];
        if (count[BISHOP] >= 2) score += 8;
        score += long_diagonal[square];
        break;
    case ROOK:
        score += 40 + ev.activity[square];
        // Open files
        if (pos.pawns_on_file[us][file] == 0) {
            score += 2;
            if (pos.pawns_on_file[them][file] == 0) score += 2;
        }
        // Back rank and seventh rank
        if (us == WHITE ? row == 7 : row == 0) score += 1;
        if (us == WHITE ? row == 1 : row == 6) score += 4;
        if (own[ROOK] & bit) score += 2;
        // The endgame bonus truncates the colour's whole running sum.
        score = int(score + 10 * (1 - phase));
        if (count[ROOK] >= 2) score += 4;
        break;
    case QUEEN: {
        score += 110 + ev.activity[square];
        if (own[ROOK] & bit) score += 1;
        if (own[BISHOP] & bit) score += 1;
        if (square_distance(square, pos.king_square[us]) > 2) score -= 2;
        if (square_distance(square, pos.king_square[them]) <= 3) score += 5;
        int pieces = count[KNIGHT] + count[BISHOP] + count[ROOK];
        if (pieces == 1) score += 2;
        else if (pieces >= 2) score += 6;
        break;
    }
    default:
        break;
    }
    return score;
}
