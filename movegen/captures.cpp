// The capture generator of the quiescence search: captures and promotions
// only, in the order in which the pseudo-legal generator emits the same moves.
#include "movegen/movegen.h"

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
    uint64_t reached = reach_bits.piece[type][from] & enemy;
    for (; reached; reached &= reached - 1) {
        int square = __builtin_ctzll(reached);
        if (piece_slides[type] && (squares_between[from][square] & pos.occupied_bits)) continue;
        int i = step_direction[from][square];
        directions |= uint32_t(1) << i;
        target[i] = int8_t(square);
    }
    return directions;
}

// The squares that sliders on gen attack along one line of the board, by
// shifts of s squares up (toward h1) or down (toward a8): occluded fills over
// the empty squares pro, landing only on the squares of landing (the shifts
// that change the file must not wrap around the board's edge).
static inline uint64_t line_attacks_up(uint64_t gen, uint64_t pro, int s, uint64_t landing) {
    pro &= landing;
    gen |= pro & (gen << s);
    pro &= pro << s;
    gen |= pro & (gen << 2 * s);
    pro &= pro << 2 * s;
    gen |= pro & (gen << 4 * s);
    return (gen << s) & landing;
}

static inline uint64_t line_attacks_down(uint64_t gen, uint64_t pro, int s, uint64_t landing) {
    pro &= landing;
    gen |= pro & (gen >> s);
    pro &= pro >> s;
    gen |= pro & (gen >> 2 * s);
    pro &= pro >> 2 * s;
    gen |= pro & (gen >> 4 * s);
    return (gen >> s) & landing;
}

// The direction of the list opposite to each of directions 0-7.
constexpr int opposite_direction[8] = {2, 3, 0, 1, 6, 7, 4, 5};

// Adds to active the sliders that take an enemy piece of hits along direction
// i: each is the nearest piece behind its target.
static inline uint64_t slider_attackers(const Position &pos, uint64_t hits, int i) {
    uint64_t attackers = 0;
    const int back = opposite_direction[i];
    for (; hits; hits &= hits - 1) {
        int target = __builtin_ctzll(hits);
        attackers |= square_bit(nearest_on_ray(reach_bits.ray[target][back] & pos.occupied_bits, back));
    }
    return attackers;
}

// The squares of the pieces of side us that have a capture or a promotion by
// push. The sliders' captures come from the attacks of all of them at once,
// line by line.
static inline uint64_t capturing_pieces(const Position &pos, int us, uint64_t enemy) {
    const uint64_t *own = pos.piece_bits[us];
    const uint64_t pawns = own[PAWN], empty = ~pos.occupied_bits;
    // A white pawn on s takes on s - 9 and s - 7 and pushes to s - 8; a black
    // one on s + 7, s + 9 and s + 8.
    uint64_t active = us == WHITE ? (pawns & ~FILE_A_BITS & (enemy << 9)) | (pawns & ~FILE_H_BITS & (enemy << 7)) |
                                        (pawns & before_promotion_row_bits[WHITE] & (empty << 8))
                                  : (pawns & ~FILE_A_BITS & (enemy >> 7)) | (pawns & ~FILE_H_BITS & (enemy >> 9)) |
                                        (pawns & before_promotion_row_bits[BLACK] & (empty >> 8));
    for (uint64_t bits = own[KNIGHT]; bits; bits &= bits - 1) {
        int square = __builtin_ctzll(bits);
        if (reach_bits.piece[KNIGHT][square] & enemy) active |= square_bit(square);
    }
    if (reach_bits.piece[KING][pos.king_square[us]] & enemy) active |= own[KING];
    // Directions 0-3 step by +1, +8, -1, -8 squares; 4-7 by +7, +9, -7, -9.
    const uint64_t straight = own[ROOK] | own[QUEEN], diagonal = own[BISHOP] | own[QUEEN];
    const uint64_t all = ~uint64_t(0);
    if (straight) {
        active |= slider_attackers(pos, line_attacks_up(straight, empty, 1, ~FILE_A_BITS) & enemy, 0);
        active |= slider_attackers(pos, line_attacks_up(straight, empty, 8, all) & enemy, 1);
        active |= slider_attackers(pos, line_attacks_down(straight, empty, 1, ~FILE_H_BITS) & enemy, 2);
        active |= slider_attackers(pos, line_attacks_down(straight, empty, 8, all) & enemy, 3);
    }
    if (diagonal) {
        active |= slider_attackers(pos, line_attacks_up(diagonal, empty, 7, ~FILE_H_BITS) & enemy, 4);
        active |= slider_attackers(pos, line_attacks_up(diagonal, empty, 9, ~FILE_A_BITS) & enemy, 5);
        active |= slider_attackers(pos, line_attacks_down(diagonal, empty, 7, ~FILE_A_BITS) & enemy, 6);
        active |= slider_attackers(pos, line_attacks_down(diagonal, empty, 9, ~FILE_H_BITS) & enemy, 7);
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
