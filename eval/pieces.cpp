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

int slider_activity(int square, int type, int colour) {
    const int us = colour, them = colour ^ 1;
    int mobility = 0, lines = 0;
    for (int i = direction_first[type]; i <= direction_last[type]; i++) {
        // Mobility up to the first piece on the line
        const int8_t *ray = square_rays.square[square][i];
        while (*ray >= 0 && pos.piece[*ray] == NO_PIECE) {
            mobility++;
            ray++;
        }
        if (*ray < 0) continue;
        int first = *ray;
        if (pos.piece[first] == PAWN || pos.piece[first] == KING) continue;
        // The piece behind it
        for (ray++; *ray >= 0 && pos.piece[*ray] == NO_PIECE; ray++) {}
        if (*ray < 0) continue;
        int second = *ray;
        int target = pos.piece[second];
        if (pos.colour[second] != them || (pin_value[target] <= pin_value[type] && attack_map[them][second] != 0))
            continue;
        if (pos.colour[first] == us)
            lines += target == KING ? 8 : 6;   // discovered attack
        else if (target != KING)
            lines += 8;                         // pin or skewer
        else
            lines += (attack_map[us][first] & ATTACK_PAWN) ? 16 : 12;
    }
    return mobility > 0 ? lines + mobility / 3 : lines - 3;
}

// An own pawn defends the piece in the opponent's half.
static int outpost(int v, int q) {
    const int e = v ^ 1;
    int s = pos.pawns_on_file[v][square_file(q)] == 0 ? 2 : 1;
    for (int t = q; t >= 0 && t < 64; t += pawn_step[v])
        if (attack_map[e][t] & ATTACK_PAWN) return s;
    return s + 2;
}

int piece_terms(int colour, int square, int type, int s, double phase, uint32_t own_folded) {
    const int v = colour, e = colour ^ 1, q = square, f = square_file(q), r = square_row(q);
    const uint32_t own = attack_map[v][q];
    const int32_t *count = pos.piece_count[v];

    // Outpost
    if ((own_folded & ATTACK_PAWN) && far_half[r] == v) s += outpost(v, q);

    switch (type) {
    case KNIGHT:
        s += 42;
        if (own & ATTACK_KNIGHT) s += 1;
        if (square_distance(q, pos.king_square[e]) <= 3) s += 4;
        s += (pos.piece_count[WHITE][PAWN] + pos.piece_count[BLACK][PAWN]) / 2;
        break;
    case BISHOP:
        s += 60 + slider_activity(q, BISHOP, v);
        if (count[BISHOP] >= 2) s += 8;
        s += long_diagonal[q];
        break;
    case ROOK:
        s += 40 + slider_activity(q, ROOK, v);
        // Open files
        if (pos.pawns_on_file[v][f] == 0) {
            s += 2;
            if (pos.pawns_on_file[e][f] == 0) s += 2;
        }
        // Back rank and seventh rank
        if (v == WHITE ? r == 7 : r == 0) s += 1;
        if (v == WHITE ? r == 1 : r == 6) s += 4;
        if (own_folded & ATTACK_ROOK) s += 2;
        // The endgame bonus truncates the colour's whole running sum.
        s = int(s + 10 * (1 - phase));
        if (count[ROOK] >= 2) s += 4;
        break;
    case QUEEN: {
        s += 110 + slider_activity(q, QUEEN, v);
        if (own_folded & ATTACK_ROOK) s += 1;
        if (own & ATTACK_BISHOP) s += 1;
        if (square_distance(q, pos.king_square[v]) > 2) s -= 2;
        if (square_distance(q, pos.king_square[e]) <= 3) s += 5;
        int n = count[KNIGHT] + count[BISHOP] + count[ROOK];
        if (n == 1) s += 2;
        else if (n >= 2) s += 6;
        break;
    }
    default:
        break;
    }
    return s;
}
