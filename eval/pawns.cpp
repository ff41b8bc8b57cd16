// Pawn terms: the pawn's file, its neighbours, blockage, enemy pressure and
// passed pawns, with a pawn race when the opponent has only king and pawns.
#include <cstdlib>

#include "board/board.h"
#include "eval/eval.h"

constexpr int passed_bonus[2][8] = {
    {0, 64, 32, 16, 8, 4, 2, 0},
    {0, 2, 4, 8, 16, 32, 64, 0},
};

// The colour whose pawns start on each row.
constexpr int initial_row[8] = {NO_COLOUR, BLACK, NO_COLOUR, NO_COLOUR, NO_COLOUR, NO_COLOUR, WHITE, NO_COLOUR};

static inline bool on_board(int sq) { return sq >= 0 && sq < 64; }

// Runs from the square in front of the pawn to the last row; 0 when an enemy
// pawn stands on or guards the path, else 1 with the obstruction count in o.
static int pawn_path_is_free(int e, int front, int step, int *o) {
    int count = 0;
    for (int t = front; on_board(t); t += step) {
        uint32_t w = attack_map[e][t];
        if (w & ATTACK_PAWN) return 0;
        if (pos.colour[t] == e) {
            if (pos.piece[t] == PAWN) return 0;
            count++;
        }
        count += int(w & ATTACK_COUNT_MASK);
    }
    *o = count;
    return 1;
}

int pawn_terms(int colour, int square, int s, double phase, int enemy_count) {
    const int v = colour, e = colour ^ 1;
    const int q = square, r = square_row(q), f = square_file(q);
    const int step = pawn_step[v];
    const int front = q + step;
    const uint32_t w = attack_map[v][q];
    const uint32_t fw = attack_map[v][front];
    const bool enemy_in_front = pos.colour[front] == e;

    // Open file
    int open = 0;
    if (pos.pawns_on_file[e][f] == 0) {
        s += 1;
        if (far_half[r] == v) s += 2;
        open = 1;
    }
    // Front support
    if (!(fw & ATTACK_PAWN)) s -= 1;
    // Doubled
    if (pos.pawns_on_file[v][f] > 1) s -= 6;
    // Isolated or backward
    bool isolated = (f == 0 || pos.pawns_on_file[v][f - 1] == 0) && (f == 7 || pos.pawns_on_file[v][f + 1] == 0);
    if (isolated) {
        s -= enemy_in_front ? 14 : 12;
    } else {
        bool supported = false;
        for (int t = front; on_board(t); t -= step)
            if (attack_map[v][t] & ATTACK_PAWN) {
                supported = true;
                break;
            }
        if (!supported) {
            s -= open ? 4 : 2;
            if (enemy_in_front) s -= 2;
        }
    }
    // Pressure
    if (!(w & ATTACK_PAWN) && !(initial_row[r] == v && (fw & ATTACK_PAWN))) s -= 3 * enemy_count;
    // Blocked
    if (pos.piece[front] != NO_PIECE) {
        s -= 1;
        if (v == WHITE ? (q == 51 || q == 52) : (q == 11 || q == 12)) s -= 2;
    }
    // Passed pawn
    int o;
    if (!pawn_path_is_free(e, front, step, &o)) return s;
    int bonus = passed_bonus[v][r];
    s += bonus - (o < 4 ? o : 4) + (enemy_in_front ? 24 : 26);
    if ((w | fw) & ATTACK_PAWN) s += bonus / 2 + 2;
    // Pawn race against a lone king (and pawns)
    const int32_t *enemy = pos.piece_count[e];
    if (phase == 0.0 && enemy[KNIGHT] == 0 && enemy[BISHOP] == 0 && enemy[ROOK] == 0) {
        int z = v == WHITE ? f : 56 + f;
        int enemy_king = pos.king_square[e];
        int dp = std::abs(r - square_row(z));
        int dk = square_distance(enemy_king, z);
        bool rook_file = f == 0 || f == 7;
        if (dp < dk) {
            s += 8 * bonus;
        } else if (fw & ATTACK_KING) {
            s += 2;
            if (rook_file) {
                if (enemy_king == z) s -= 4;
            } else if (far_half[r] == v) {
                s += 8;
            }
        } else if (rook_file && enemy_king == z) {
            s -= 4;
        }
    }
    return s;
}
