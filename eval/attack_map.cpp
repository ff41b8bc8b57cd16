// The attack map: for both colours, the squares that each piece type attacks
// and how many attacks reach every square, as bit sets built from the
// position's bit sets. Every full evaluation rebuilds it before any term
// reads it.
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

// One more attack on every square of squares: a ripple carry through the
// count planes, the carry out of the last plane dropped (counts are mod 16).
static inline void attack_count_add(uint64_t *plane, uint64_t squares) {
    uint64_t carry = plane[0] & squares;
    plane[0] ^= squares;
    uint64_t next = plane[1] & carry;
    plane[1] ^= carry;
    carry = plane[2] & next;
    plane[2] ^= next;
    plane[3] ^= carry;
}

// What the build of one colour's slider lines reads.
struct SliderContext {
    uint64_t occupied;
    uint64_t screens;   // the pieces a line term looks through: all but pawns and kings
    uint64_t targets;   // the enemy's pieces
    uint64_t straight_movers, diagonal_movers;   // own sliders moving along files and ranks, along diagonals
};

// The line terms of a slider whose lines of one kind reach direct, and
// beyond the pieces that screen them, behind: each enemy piece behind a
// screen makes one with the screen.
static void slider_line_terms(const Position &pos, EvalState &ev, int colour, int origin, int type,
                              uint64_t seconds, int *lines) {
    for (; seconds; seconds &= seconds - 1) {
        const int second = square_first(seconds);
        const int first = square_first(squares_between[origin][second] & pos.occupied_bits);
        *lines += slider_line_term(pos, ev, colour, origin, type, first, second);
    }
}

// A slider's file and rank: the direct attacks as the value. Where a line's
// first blocker is an own slider moving along it (one of movers), the x-ray
// segment beyond it, up to and including the next piece, goes to *xray,
// which the counts take but no type's set; where the first blocker screens
// an enemy piece, the two make a line term, added to *lines.
static inline uint64_t slider_straight(const Position &pos, EvalState &ev, const SliderContext &context,
                                       int colour, int origin, int type, uint64_t movers, uint64_t *xray,
                                       int *lines) {
    const uint64_t direct = straight_reach(origin, context.occupied), screened = direct & context.screens;
    const uint64_t moving = direct & movers;
    const uint64_t further = reach_bits.piece[ROOK][origin] & ~direct;
    if (moving) *xray |= straight_reach(origin, context.occupied ^ moving) & ~direct;
    if (screened && (further & context.targets)) {
        const uint64_t behind = straight_reach(origin, context.occupied ^ screened) & ~direct;
        if (behind & context.targets)
            slider_line_terms(pos, ev, colour, origin, type, behind & context.targets, lines);
    }
    return direct;
}

// The same along the diagonals.
static inline uint64_t slider_diagonal(const Position &pos, EvalState &ev, const SliderContext &context,
                                       int colour, int origin, int type, uint64_t movers, uint64_t *xray,
                                       int *lines) {
    const uint64_t direct = diagonal_reach(origin, context.occupied), screened = direct & context.screens;
    const uint64_t moving = direct & movers;
    const uint64_t further = reach_bits.piece[BISHOP][origin] & ~direct;
    if (moving) *xray |= diagonal_reach(origin, context.occupied ^ moving) & ~direct;
    if (screened && (further & context.targets)) {
        const uint64_t behind = diagonal_reach(origin, context.occupied ^ screened) & ~direct;
        if (behind & context.targets)
            slider_line_terms(pos, ev, colour, origin, type, behind & context.targets, lines);
    }
    return direct;
}

// The sets of one colour, and the activity of its sliders but for the line
// terms that wait for the enemy's attacks.
// One slider's direct attacks, its count of attacks with the x-rays, and
// its activity but for the line terms that wait for the enemy's attacks.
static inline uint64_t slider_attacks(const Position &pos, EvalState &ev, const SliderContext &context, int colour,
                                      int square, int type, uint64_t *count) {
    uint64_t direct = 0, xray = 0;
    int lines = 0;
    if (type != BISHOP)
        direct |= slider_straight(pos, ev, context, colour, square, type, context.straight_movers, &xray, &lines);
    if (type != ROOK)
        direct |= slider_diagonal(pos, ev, context, colour, square, type, context.diagonal_movers, &xray, &lines);
    attack_count_add(count, direct | xray);
    const int mobility = bits_count(direct & ~context.occupied);
    ev.activity[square] = int16_t(lines + (mobility > 0 ? mobility / 3 : -3));
    return direct;
}

// The sets of one colour, and the activity of its sliders. The sets are
// gathered in locals and written once; only the pawns' set goes first, for
// the line terms that read it.
static void attack_sets_build(const Position &pos, EvalState &ev, int colour) {
    AttackSets &sets = ev.attacks[colour];
    const uint64_t *own = pos.piece_bits[colour], *their = pos.piece_bits[colour ^ 1];
    const uint64_t occupied = pos.occupied_bits;
    uint64_t count[4] = {0, 0, 0, 0};
    // A pawn never stands on its last row: the squares it attacks are on the board.
    const uint64_t toward_a = own[PAWN] & ~FILE_A_BITS, toward_h = own[PAWN] & ~FILE_H_BITS;
    const uint64_t left = colour == WHITE ? toward_a >> 9 : toward_a << 7;
    const uint64_t right = colour == WHITE ? toward_h >> 7 : toward_h << 9;
    const uint64_t pawns = left | right;
    sets.by_type[PAWN] = pawns;
    attack_count_add(count, left);
    attack_count_add(count, right);
    uint64_t knights = 0;
    for (uint64_t bits = own[KNIGHT]; bits; bits &= bits - 1) {
        const uint64_t squares = reach_bits.piece[KNIGHT][square_first(bits)];
        knights |= squares;
        attack_count_add(count, squares);
    }
    const uint64_t king = reach_bits.piece[KING][pos.king_square[colour]];
    attack_count_add(count, king);
    const SliderContext context{occupied, occupied & ~(own[PAWN] | own[KING] | their[PAWN] | their[KING]),
                                their[PAWN] | their[KNIGHT] | their[BISHOP] | their[ROOK] | their[QUEEN] | their[KING],
                                own[ROOK] | own[QUEEN], own[BISHOP] | own[QUEEN]};
    uint64_t bishops = 0, rooks = 0, queens = 0;
    for (uint64_t bits = own[BISHOP]; bits; bits &= bits - 1)
        bishops |= slider_attacks(pos, ev, context, colour, square_first(bits), BISHOP, count);
    for (uint64_t bits = own[ROOK]; bits; bits &= bits - 1)
        rooks |= slider_attacks(pos, ev, context, colour, square_first(bits), ROOK, count);
    for (uint64_t bits = own[QUEEN]; bits; bits &= bits - 1)
        queens |= slider_attacks(pos, ev, context, colour, square_first(bits), QUEEN, count);
    sets.by_type[KNIGHT] = knights;
    sets.by_type[BISHOP] = bishops;
    sets.by_type[ROOK] = rooks;
    sets.by_type[QUEEN] = queens;
    sets.by_type[KING] = king;
    sets.any = pawns | knights | bishops | rooks | queens | king;
    for (int k = 0; k < 4; k++) sets.count[k] = count[k];
    sets.pieces = own[PAWN] | own[KNIGHT] | own[BISHOP] | own[ROOK] | own[QUEEN] | own[KING];
}

void build_attack_map(const Position &pos, EvalState &ev) {
    ev.pending_line_count = 0;
    attack_sets_build(pos, ev, WHITE);
    attack_sets_build(pos, ev, BLACK);
    for (int i = 0; i < ev.pending_line_count; i++) {
        const PendingLine &line = ev.pending_lines[i];
        if (!(ev.attacks[line.colour ^ 1].any & square_bit(line.target))) ev.activity[line.slider] += line.value;
    }
}

uint32_t attack_word(const EvalState &ev, int colour, int square) {
    const AttackSets &sets = ev.attacks[colour];
    uint32_t word = uint32_t(attack_count(sets, square));
    for (int type = PAWN; type <= KING; type++)
        if (sets.by_type[type] & square_bit(square)) word |= attack_bit[type];
    return word;
}
