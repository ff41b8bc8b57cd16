// The capture generator of the quiescence search: captures and promotions
// only, in the order in which the pseudo-legal generator emits the same moves.
#include "movegen/movegen.h"

// The rows from which a pawn of each colour promotes by its next step.
constexpr uint64_t before_promotion_row_bits[2] = {0xFFull << 8, 0xFFull << 48};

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

// The pawn's promotion by push, then its captures toward the a-file and the
// h-file, as the pseudo-legal generator has them.
static inline void add_pawn_captures(const Position &pos, int from, int us, Move *moves, int &end) {
    const int them = pos.opponent, ahead = from + pawn_step[us];
    const Move base = Move(PAWN) << 12 | Move(from) << 6;
    if (square_row(ahead) == promotion_row[us] && pos.piece[ahead] == NO_PIECE) {
        Move push = Move(from) << 6 | Move(ahead);
        moves[end++] = push | QUEEN_PROMOTION;
        moves[end++] = push | KNIGHT_PROMOTION;
    }
    if (square_file(from) > 0 && pos.colour[ahead - 1] == them) add_pawn_capture(base, ahead - 1, us, moves, end);
    if (square_file(from) < 7 && pos.colour[ahead + 1] == them) add_pawn_capture(base, ahead + 1, us, moves, end);
}

// Emits the captures of the piece on from onto the squares of targets (one
// at most on each of its directions), in the order of its directions.
static inline void add_piece_captures(Move base, int from, uint64_t targets, Move *moves, int &end) {
    if (!(targets & (targets - 1))) {
        moves[end++] = base | Move(square_first(targets));
        return;
    }
    uint32_t directions = 0;
    int8_t target[16];
    for (; targets; targets &= targets - 1) {
        int square = square_first(targets);
        int i = step_direction[from][square];
        directions |= uint32_t(1) << i;
        target[i] = int8_t(square);
    }
    for (; directions; directions &= directions - 1) moves[end++] = base | Move(target[__builtin_ctz(directions)]);
}

// The squares of the pawns of side us that capture or promote by push.
static inline uint64_t capturing_pawns(uint64_t pawns, int us, uint64_t enemy, uint64_t empty) {
    // A white pawn on s takes on s - 9 and s - 7 and pushes to s - 8; a black
    // one on s + 7, s + 9 and s + 8.
    if (us == WHITE)
        return (pawns & ~FILE_A_BITS & (enemy << 9)) | (pawns & ~FILE_H_BITS & (enemy << 7)) |
               (pawns & before_promotion_row_bits[WHITE] & (empty << 8));
    return (pawns & ~FILE_A_BITS & (enemy >> 7)) | (pawns & ~FILE_H_BITS & (enemy >> 9)) |
           (pawns & before_promotion_row_bits[BLACK] & (empty >> 8));
}

// The targets of each capturing piece by its slot (a side's 16 slots share
// their low four bits with no other of that side), the set of those slots and
// the union of all targets: the pieces' attacks come from the bit sets, type
// by type, before the list is written in slot order.
struct CaptureTargets {
    uint64_t of_slot[16];
    uint32_t slots;
    uint64_t all;
};

static inline void capture_targets_add(CaptureTargets &t, const Position &pos, int square, uint64_t targets) {
    if (!targets) return;
    int slot = pos.slot_of[square];
    t.of_slot[slot & 15] = targets;
    t.slots |= uint32_t(1) << slot;
    t.all |= targets;
}

// The pieces are visited in slot order, as the pseudo-legal generator visits
// them, but only those that capture or promote. Each piece's captures follow
// the order of its directions. A capture of the king is seen before any move
// is written, in the union of the targets.
bool generate_captures(const Position &pos, MoveStack &move_stack) {
    const int us = pos.side, them = pos.opponent;
    const uint64_t *own = pos.piece_bits[us], *their_bits = pos.piece_bits[them];
    const uint64_t enemy = their_bits[PAWN] | their_bits[KNIGHT] | their_bits[BISHOP] | their_bits[ROOK] |
                           their_bits[QUEEN] | their_bits[KING];
    const uint64_t occupied = pos.occupied_bits;
    Move *moves = move_stack.moves;
    int end = move_stack.list_start[pos.ply];
    move_stack.list_start[pos.ply + 1] = end;

    CaptureTargets t;
    t.slots = 0;
    for (uint64_t bits = capturing_pawns(own[PAWN], us, enemy, ~occupied); bits; bits &= bits - 1)
        t.slots |= uint32_t(1) << pos.slot_of[square_first(bits)];
    t.all = pawn_attack_origins.square[us][pos.king_square[them]] & own[PAWN] ? their_bits[KING] : 0;
    for (uint64_t bits = own[KNIGHT]; bits; bits &= bits - 1) {
        int square = square_first(bits);
        capture_targets_add(t, pos, square, reach_bits.piece[KNIGHT][square] & enemy);
    }
    for (uint64_t bits = own[BISHOP]; bits; bits &= bits - 1) {
        int square = square_first(bits);
        capture_targets_add(t, pos, square, bishop_attacks(square, occupied) & enemy);
    }
    for (uint64_t bits = own[ROOK]; bits; bits &= bits - 1) {
        int square = square_first(bits);
        capture_targets_add(t, pos, square, rook_attacks(square, occupied) & enemy);
    }
    for (uint64_t bits = own[QUEEN]; bits; bits &= bits - 1) {
        int square = square_first(bits);
        uint64_t attacks = rook_attacks(square, occupied) | bishop_attacks(square, occupied);
        capture_targets_add(t, pos, square, attacks & enemy);
    }
    const int king = pos.king_square[us];
    capture_targets_add(t, pos, king, reach_bits.piece[KING][king] & enemy);
    if (t.all & their_bits[KING]) return false;

    for (uint32_t slots = t.slots; slots; slots &= slots - 1) {
        int slot = __builtin_ctz(slots);
        int from = pos.square_of[slot];
        int type = pos.piece[from];
        if (type == PAWN) add_pawn_captures(pos, from, us, moves, end);
        else add_piece_captures(move_make(from, 0, type) | MOVE_CAPTURE, from, t.of_slot[slot & 15], moves, end);
    }
    move_stack.list_start[pos.ply + 1] = end;
    return true;
}
