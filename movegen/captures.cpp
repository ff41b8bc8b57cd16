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

// Bit sets of the a- and h-files and of the rows from which a pawn of each
// colour promotes by its next step.
constexpr uint64_t FILE_A_BITS = 0x0101010101010101ull;
constexpr uint64_t FILE_H_BITS = FILE_A_BITS << 7;
constexpr uint64_t before_promotion_row_bits[2] = {0xFFull << 8, 0xFFull << 48};

// The captures of the knight, bishop, rook, queen or king of the given type
// on from: bit i of the result when the piece takes along direction i of the
// list, on the square target[i]. Its lines on the empty board give the enemy
// pieces within reach; a slider takes one when nothing stands between.
static inline uint32_t piece_captures(const Position &pos, int type, int from, uint64_t enemy, int8_t target[16]) {
    uint32_t directions = 0;
    uint64_t reached = capture_reach.piece[type][from] & enemy;
    for (; reached; reached &= reached - 1) {
        int square = __builtin_ctzll(reached);
        if (piece_slides[type] && (squares_between[from][square] & pos.occupied_bits)) continue;
        int i = step_direction[from][square];
        directions |= uint32_t(1) << i;
        target[i] = int8_t(square);
    }
    return directions;
}

// The squares of the pieces of side us that have a capture or a promotion by push.
static inline uint64_t capturing_pieces(const Position &pos, int us, uint64_t enemy) {
    const uint64_t *own = pos.piece_bits[us];
    const uint64_t pawns = own[PAWN], empty = ~pos.occupied_bits;
    // A white pawn on s takes on s - 9 and s - 7 and pushes to s - 8; a black
    // one on s + 7, s + 9 and s + 8.
    uint64_t active = us == WHITE ? (pawns & ~FILE_A_BITS & (enemy << 9)) | (pawns & ~FILE_H_BITS & (enemy << 7)) |
                                        (pawns & before_promotion_row_bits[WHITE] & (empty << 8))
                                  : (pawns & ~FILE_A_BITS & (enemy >> 7)) | (pawns & ~FILE_H_BITS & (enemy >> 9)) |
                                        (pawns & before_promotion_row_bits[BLACK] & (empty >> 8));
    int8_t target[16];
    for (int type = KNIGHT; type <= KING; type++)
        for (uint64_t bits = own[type]; bits; bits &= bits - 1) {
            int square = __builtin_ctzll(bits);
            if ((capture_reach.piece[type][square] & enemy) && piece_captures(pos, type, square, enemy, target))
                active |= square_bit(square);
        }
    return active;
}

// The pieces are visited in slot order, as the pseudo-legal generator visits
// them, but only those that capture or promote: their slots come from the bit
// sets first. Each piece's captures follow the order of its directions.
bool generate_captures(const Position &pos, MoveStack &move_stack) {
    int us = pos.side, them = pos.opponent, enemy_king = pos.king_square[them];
    const uint64_t *their_bits = pos.piece_bits[them];
    const uint64_t enemy = their_bits[PAWN] | their_bits[KNIGHT] | their_bits[BISHOP] | their_bits[ROOK] |
                           their_bits[QUEEN] | their_bits[KING];
    Move *moves = move_stack.moves;
    int start = move_stack.list_start[pos.ply];
    int end = start;
    move_stack.list_start[pos.ply + 1] = start;
    uint32_t slots = 0;
    for (uint64_t active = capturing_pieces(pos, us, enemy); active; active &= active - 1)
        slots |= uint32_t(1) << pos.slot_of[__builtin_ctzll(active)];
    for (; slots; slots &= slots - 1) {
        int from = pos.square_of[__builtin_ctz(slots)];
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
        int8_t target[16];
        for (uint32_t directions = piece_captures(pos, type, from, enemy, target); directions;
             directions &= directions - 1) {
            int square = target[__builtin_ctz(directions)];
            if (square == enemy_king) return false;
            moves[end++] = base | MOVE_CAPTURE | Move(square);
        }
    }
    move_stack.list_start[pos.ply + 1] = end;
    return true;
}
