// The capture generator of the quiescence search: captures and promotions
// only, in the order in which the pseudo-legal generator emits the same moves.
#include "movegen/movegen.h"

// The rays of the list as bit sets (bit s for square s), and per piece type the union
// of its rays, one step long for the knight and the king: a piece whose reach
// holds no enemy piece has no capture, and a slider's capture on a ray is the
// ray's nearest occupied square when an enemy piece stands there.
struct CaptureReach {
    uint64_t ray[64][8];
    uint64_t piece[8][64];
};

static constexpr CaptureReach build_capture_reach() {
    CaptureReach reach{};
    for (int origin = 0; origin < 64; origin++) {
        const int8_t(*rays)[8] = square_rays.square[origin];
        for (int d = 0; d < 8; d++)
            for (int k = 0; k < 8 && rays[d][k] >= 0; k++) reach.ray[origin][d] |= square_bit(rays[d][k]);
        for (int type = KNIGHT; type <= KING; type++)
            for (int d = direction_first[type]; d <= direction_last[type]; d++) {
                if (piece_slides[type]) reach.piece[type][origin] |= reach.ray[origin][d];
                else if (rays[d][0] >= 0) reach.piece[type][origin] |= square_bit(rays[d][0]);
            }
    }
    return reach;
}

static constexpr CaptureReach capture_reach = build_capture_reach();

// The nearest square of a ray among the squares of bits (not empty): squares
// grow along a ray of positive step and shrink along one of negative step.
static inline int nearest_on_ray(uint64_t bits, int d) {
    return direction[d] > 0 ? __builtin_ctzll(bits) : 63 - __builtin_clzll(bits);
}

// Emits a pawn capture from base to target, as two promotions on the last row.
static inline void add_pawn_capture(Move base, int target, int s, Move *moves, int &w) {
    Move m = base | MOVE_CAPTURE | Move(target);
    if (square_row(target) == promotion_row[s]) {
        m &= ~Move(7 << 12);
        moves[w++] = m | QUEEN_PROMOTION;
        moves[w++] = m | KNIGHT_PROMOTION;
    } else {
        moves[w++] = m;
    }
}

int generate_captures() {
    int s = pos.side, e = pos.opponent, enemy_king = pos.king_square[e];
    const uint64_t *enemy_bits = pos.piece_bits[e];
    const uint64_t enemy = enemy_bits[PAWN] | enemy_bits[KNIGHT] | enemy_bits[BISHOP] | enemy_bits[ROOK] |
                           enemy_bits[QUEEN] | enemy_bits[KING];
    Move *moves = move_stack.moves;
    int start = move_stack.list_start[ply];
    int w = start;
    move_stack.list_start[ply + 1] = start;
    for (int slot = pos.first_slot[s]; slot <= pos.last_slot[s]; slot++) {
        int o = pos.square_of[slot];
        if (o < 0) continue;
        int type = pos.piece[o];
        Move base = Move(type) << 12 | Move(o) << 6;
        if (type == PAWN) {
            int j = o + pawn_step[s];
            if (square_row(j) == promotion_row[s] && pos.piece[j] == NO_PIECE) {
                Move push = (base & ~Move(7 << 12)) | Move(j);
                moves[w++] = push | QUEEN_PROMOTION;
                moves[w++] = push | KNIGHT_PROMOTION;
            }
            if (square_file(o) > 0 && pos.colour[j - 1] == e) {
                if (j - 1 == enemy_king) return 0;
                add_pawn_capture(base, j - 1, s, moves, w);
            }
            if (square_file(o) < 7 && pos.colour[j + 1] == e) {
                if (j + 1 == enemy_king) return 0;
                add_pawn_capture(base, j + 1, s, moves, w);
            }
            continue;
        }
        if (!(capture_reach.piece[type][o] & enemy)) continue;
        for (int d = direction_first[type]; d <= direction_last[type]; d++) {
            int sq;
            if (piece_slides[type]) {
                uint64_t blockers = capture_reach.ray[o][d] & pos.occupied_bits;
                if (!blockers) continue;
                sq = nearest_on_ray(blockers, d);
            } else {
                sq = square_rays.square[o][d][0];
                if (sq < 0) continue;
            }
            if (pos.colour[sq] == e) {
                if (sq == enemy_king) return 0;
                moves[w++] = base | MOVE_CAPTURE | Move(sq);
            }
        }
    }
    move_stack.list_start[ply + 1] = w;
    return 1;
}
