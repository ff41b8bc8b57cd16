// The capture generator of the quiescence search: captures and promotions
// only, in the order in which the pseudo-legal generator emits the same moves.
#include "movegen/movegen.h"

// The rays of the list as bit sets (bit s for square s), and per piece type
// the union of its rays, one step long for the knight and the king: a piece
// whose reach holds no enemy piece has no capture, and a slider's capture on a
// ray is the ray's nearest occupied square when an enemy piece stands there.
struct CaptureReach {
    uint64_t ray[64][8];
    uint64_t piece[8][64];
};

static constexpr CaptureReach build_capture_reach() {
    CaptureReach reach{};
    for (int origin = 0; origin < 64; origin++) {
        const int8_t(*rays)[8] = square_rays.square[origin];
        for (int i = 0; i < 8; i++)
            for (int k = 0; k < 8 && rays[i][k] >= 0; k++) reach.ray[origin][i] |= square_bit(rays[i][k]);
        for (int type = KNIGHT; type <= KING; type++)
            for (int i = direction_first[type]; i <= direction_last[type]; i++) {
                if (piece_slides[type]) reach.piece[type][origin] |= reach.ray[origin][i];
                else if (rays[i][0] >= 0) reach.piece[type][origin] |= square_bit(rays[i][0]);
            }
    }
    return reach;
}

static constexpr CaptureReach capture_reach = build_capture_reach();

// The nearest square of ray i among the squares of bits (not empty): squares
// grow along a ray of positive step and shrink along one of negative step.
static inline int nearest_on_ray(uint64_t bits, int i) {
    return direction[i] > 0 ? __builtin_ctzll(bits) : 63 - __builtin_clzll(bits);
}

// Emits a pawn capture from base to target, as two promotions on the last
// row. end is the list's write cursor.
static inline void add_pawn_capture(Move base, int target, int us, Move *moves, int &end) {
    Move m = base | MOVE_CAPTURE | Move(target);
    if (square_row(target) == promotion_row[us]) {
        m &= ~Move(7 << 12);
        moves[end++] = m | QUEEN_PROMOTION;
        moves[end++] = m | KNIGHT_PROMOTION;
    } else {
        moves[end++] = m;
    }
}

bool generate_captures(const Position &pos, MoveStack &move_stack) {
    int us = pos.side, them = pos.opponent, enemy_king = pos.king_square[them];
    const uint64_t *their_bits = pos.piece_bits[them];
    const uint64_t enemy = their_bits[PAWN] | their_bits[KNIGHT] | their_bits[BISHOP] | their_bits[ROOK] |
                           their_bits[QUEEN] | their_bits[KING];
    Move *moves = move_stack.moves;
    int start = move_stack.list_start[pos.ply];
    int end = start;
    move_stack.list_start[pos.ply + 1] = start;
    for (int slot = pos.first_slot[us]; slot <= pos.last_slot[us]; slot++) {
        int from = pos.square_of[slot];
        if (from < 0) continue;
        int type = pos.piece[from];
        Move base = Move(type) << 12 | Move(from) << 6;
        if (type == PAWN) {
            int ahead = from + pawn_step[us];
            if (square_row(ahead) == promotion_row[us] && pos.piece[ahead] == NO_PIECE) {
                Move push = (base & ~Move(7 << 12)) | Move(ahead);
                moves[end++] = push | QUEEN_PROMOTION;
                moves[end++] = push | KNIGHT_PROMOTION;
            }
            if (square_file(from) > 0 && pos.colour[ahead - 1] == them) {
                if (ahead - 1 == enemy_king) return false;
                add_pawn_capture(base, ahead - 1, us, moves, end);
            }
            if (square_file(from) < 7 && pos.colour[ahead + 1] == them) {
                if (ahead + 1 == enemy_king) return false;
                add_pawn_capture(base, ahead + 1, us, moves, end);
            }
            continue;
        }
        if (!(capture_reach.piece[type][from] & enemy)) continue;
        for (int i = direction_first[type]; i <= direction_last[type]; i++) {
            int square;
            if (piece_slides[type]) {
                uint64_t blockers = capture_reach.ray[from][i] & pos.occupied_bits;
                if (!blockers) continue;
                square = nearest_on_ray(blockers, i);
            } else {
                square = square_rays.square[from][i][0];
                if (square < 0) continue;
            }
            if (pos.colour[square] == them) {
                if (square == enemy_king) return false;
                moves[end++] = base | MOVE_CAPTURE | Move(square);
            }
        }
    }
    move_stack.list_start[pos.ply + 1] = end;
    return true;
}
