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

// The rays of the list that step toward higher squares (east, south, and the
// diagonals toward the h1 corner's rows) and those that step toward lower ones.
constexpr int east = 0, south = 1, west = 2, north = 3;
constexpr int south_west = 4, south_east = 5, north_east = 6, north_west = 7;

// The nearest square of a ray, for a ray of each sign: a loop over the ray
// number would test the sign at every step.
static inline int nearest_up(uint64_t blockers) { return __builtin_ctzll(blockers); }
static inline int nearest_down(uint64_t blockers) { return 63 - __builtin_clzll(blockers); }

// The squares of ray i from origin up to and including its first occupied
// square, for a ray toward higher squares and for one toward lower squares.
static inline uint64_t ray_reach_up(int origin, int i, uint64_t occupied) {
    const uint64_t ray = reach_bits.ray[origin][i], blockers = ray & occupied;
    return blockers ? ray ^ reach_bits.ray[nearest_up(blockers)][i] : ray;
}

static inline uint64_t ray_reach_down(int origin, int i, uint64_t occupied) {
    const uint64_t ray = reach_bits.ray[origin][i], blockers = ray & occupied;
    return blockers ? ray ^ reach_bits.ray[nearest_down(blockers)][i] : ray;
}

uint64_t straight_reach(int origin, uint64_t occupied) {
    return ray_reach_up(origin, east, occupied) | ray_reach_up(origin, south, occupied) |
           ray_reach_down(origin, west, occupied) | ray_reach_down(origin, north, occupied);
}

uint64_t diagonal_reach(int origin, uint64_t occupied) {
    return ray_reach_up(origin, south_west, occupied) | ray_reach_up(origin, south_east, occupied) |
           ray_reach_down(origin, north_east, occupied) | ray_reach_down(origin, north_west, occupied);
}

// One slider's walk over its rays: what it reads, and the x-ray squares and
// line terms it finds on the way.
struct SliderWalk {
    uint64_t occupied;
    uint64_t line_movers;   // own sliders moving along the rays walked
    uint64_t screens;       // the pieces a line term looks through: all but pawns and kings
    uint64_t targets;       // the enemy's pieces
    uint64_t xray;
    int origin, type, colour;
    int lines;
};

// Ray i of the walk, toward higher squares when up: the direct attacks, up to
// and including the first blocker, as the value. Where the blocker is an own
// slider moving along the same line, one x-ray segment beyond it, which the
// counts take but no type's set; where it screens an enemy piece, the line
// term of the two.
static inline uint64_t slider_ray(const Position &pos, EvalState &ev, SliderWalk &walk, int i, bool up) {
    const uint64_t ray = reach_bits.ray[walk.origin][i], blockers = ray & walk.occupied;
    if (!blockers) return ray;
    const int first = up ? nearest_up(blockers) : nearest_down(blockers);
    const uint64_t first_bit = square_bit(first), beyond = reach_bits.ray[first][i], further = beyond & walk.occupied;
    if (!further) {
        if (walk.line_movers & first_bit) walk.xray |= beyond;
        return ray ^ beyond;
    }
    const int second = up ? nearest_up(further) : nearest_down(further);
    if (walk.line_movers & first_bit) walk.xray |= beyond ^ reach_bits.ray[second][i];
    if ((walk.screens & first_bit) && (walk.targets & square_bit(second)))
        walk.lines += slider_line_term(pos, ev, walk.colour, walk.origin, walk.type, first, second);
    return ray ^ beyond;
}

static inline uint64_t slider_straight(const Position &pos, EvalState &ev, SliderWalk &walk) {
    return slider_ray(pos, ev, walk, east, true) | slider_ray(pos, ev, walk, south, true) |
           slider_ray(pos, ev, walk, west, false) | slider_ray(pos, ev, walk, north, false);
}

static inline uint64_t slider_diagonal(const Position &pos, EvalState &ev, SliderWalk &walk) {
    return slider_ray(pos, ev, walk, south_west, true) | slider_ray(pos, ev, walk, south_east, true) |
           slider_ray(pos, ev, walk, north_east, false) | slider_ray(pos, ev, walk, north_west, false);
}

// The sets of one colour, and the activity of its sliders but for the line
// terms that wait for the enemy's attacks.
static void attack_sets_build(const Position &pos, EvalState &ev, int colour) {
    AttackSets &sets = ev.attacks[colour];
    constexpr uint64_t FILE_A_BITS = 0x0101010101010101ull, FILE_H_BITS = FILE_A_BITS << 7;
    const uint64_t *own = pos.piece_bits[colour];
    const uint64_t occupied = pos.occupied_bits;
    sets = AttackSets{};
    sets.pieces = own[PAWN] | own[KNIGHT] | own[BISHOP] | own[ROOK] | own[QUEEN] | own[KING];
    // A pawn never stands on its last row: the squares it attacks are on the board.
    const uint64_t toward_a = own[PAWN] & ~FILE_A_BITS, toward_h = own[PAWN] & ~FILE_H_BITS;
    const uint64_t left = colour == WHITE ? toward_a >> 9 : toward_a << 7;
    const uint64_t right = colour == WHITE ? toward_h >> 7 : toward_h << 9;
    sets.by_type[PAWN] = left | right;
    attack_count_add(sets.count, left);
    attack_count_add(sets.count, right);
    for (int type = KNIGHT; type <= KING; type += KING - KNIGHT)
        for (uint64_t bits = own[type]; bits; bits &= bits - 1) {
            const uint64_t squares = reach_bits.piece[type][__builtin_ctzll(bits)];
            sets.by_type[type] |= squares;
            attack_count_add(sets.count, squares);
        }
    const uint64_t straight_movers = own[ROOK] | own[QUEEN], diagonal_movers = own[BISHOP] | own[QUEEN];
    const uint64_t *their = pos.piece_bits[colour ^ 1];
    const uint64_t screens = occupied & ~(own[PAWN] | own[KING] | their[PAWN] | their[KING]);
    const uint64_t targets = their[PAWN] | their[KNIGHT] | their[BISHOP] | their[ROOK] | their[QUEEN] | their[KING];
    for (int type = BISHOP; type <= QUEEN; type++)
        for (uint64_t bits = own[type]; bits; bits &= bits - 1) {
            const int square = __builtin_ctzll(bits);
            SliderWalk walk{occupied, 0, screens, targets, 0, square, type, colour, 0};
            uint64_t direct = 0;
            if (type != BISHOP) {
                walk.line_movers = straight_movers;
                direct |= slider_straight(pos, ev, walk);
            }
            if (type != ROOK) {
                walk.line_movers = diagonal_movers;
                direct |= slider_diagonal(pos, ev, walk);
            }
            sets.by_type[type] |= direct;
            attack_count_add(sets.count, direct | walk.xray);
            const int mobility = bits_count(direct & ~occupied);
            ev.activity[square] = int16_t(walk.lines + (mobility > 0 ? mobility / 3 : -3));
        }
    sets.any = sets.by_type[PAWN] | sets.by_type[KNIGHT] | sets.by_type[BISHOP] | sets.by_type[ROOK] |
               sets.by_type[QUEEN] | sets.by_type[KING];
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
