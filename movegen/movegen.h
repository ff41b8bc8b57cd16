// Move generation and attacks: the MoveStack, the pseudo-legal and legal
// generators, and attack and check tests on bit sets, with 0x88 difference
// tables beside them.
#pragma once

#include "board/board.h"

// A position holds at most 16 pieces a side: a king (8 steps and 2 castlings),
// up to 15 queens (27 moves each) and 2 en-passant captures, 417 moves in all.
// Lists are generated at plies 0..MAX_SEARCH_PLY only, so this store cannot
// overflow.
constexpr int MAX_PLY_MOVES = 448;
constexpr int MOVE_STACK_SIZE = MAX_PLY * MAX_PLY_MOVES;

struct MoveStack {
    int32_t list_start[MAX_PLY + 4];   // list at ply p: entries list_start[p] .. list_start[p + 1] - 1
    Move moves[MOVE_STACK_SIZE];
    int32_t scores[MOVE_STACK_SIZE];
};

// Exchanges two entries of the store, each move with its ordering score.
inline void move_stack_exchange(MoveStack &move_stack, int a, int b) {
    Move m = move_stack.moves[a];
    move_stack.moves[a] = move_stack.moves[b];
    move_stack.moves[b] = m;
    int32_t s = move_stack.scores[a];
    move_stack.scores[a] = move_stack.scores[b];
    move_stack.scores[b] = s;
}

// 0x88 geometry
constexpr int to_0x88(int sq) { return (sq >> 3) << 4 | (sq & 7); }
constexpr int from_0x88(int x) { return (x >> 4) << 3 | (x & 7); }
constexpr bool off_board_0x88(int x) { return (x & 0x88) != 0; }

constexpr int direction[16] = {1, 16, -1, -16, 15, 17, -15, -17, 14, -14, 18, -18, 31, -31, 33, -33};
// First and last direction index by piece type (pawn entries unused).
constexpr int direction_first[8] = {0, 0, 8, 4, 0, 0, 0, 0};
constexpr int direction_last[8] = {-1, -1, 15, 7, 3, 7, 7, -1};
constexpr bool piece_slides[8] = {false, false, false, true, true, true, false, false};

// The squares met stepping from each square in each direction of the list,
// nearest first, -1 after the last (a ray holds at most 7 squares): walks over
// these need no 0x88 conversion at each step.
struct SquareRays {
    int8_t square[64][16][8];
};

constexpr SquareRays build_square_rays() {
    SquareRays rays{};
    for (int origin = 0; origin < 64; origin++)
        for (int d = 0; d < 16; d++) {
            int k = 0;
            for (int x = to_0x88(origin) + direction[d]; !off_board_0x88(x); x += direction[d])
                rays.square[origin][d][k++] = int8_t(from_0x88(x));
            for (; k < 8; k++) rays.square[origin][d][k] = -1;
        }
    return rays;
}

inline constexpr SquareRays square_rays = build_square_rays();

// The rays of the list (directions 0-7) as bit sets (bit s for square s), and
// per piece type the union of its rays on the empty board, one step long for
// the knight and the king.
struct ReachBits {
    uint64_t ray[64][8];
    uint64_t piece[8][64];
};

constexpr ReachBits build_reach_bits() {
    ReachBits reach{};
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

inline constexpr ReachBits reach_bits = build_reach_bits();

// The squares from which a pawn of each colour attacks each square: a white
// pawn attacks toward row 0, so it stands one row below the square it
// attacks, a black pawn one row above.
struct PawnAttackOrigins {
    uint64_t square[2][64];
};

constexpr PawnAttackOrigins build_pawn_attack_origins() {
    PawnAttackOrigins origins{};
    for (int sq = 0; sq < 64; sq++)
        for (int side = -1; side <= 1; side += 2) {
            int file = (sq & 7) + side;
            if (file < 0 || file > 7) continue;
            if (sq < 56) origins.square[WHITE][sq] |= square_bit(sq + 8 + side);
            if (sq >= 8) origins.square[BLACK][sq] |= square_bit(sq - 8 + side);
        }
    return origins;
}

inline constexpr PawnAttackOrigins pawn_attack_origins = build_pawn_attack_origins();

// The nearest square of ray i (0-7) among the squares of bits (not empty):
// squares grow along a ray of positive step and shrink along one of negative step.
inline int nearest_on_ray(uint64_t bits, int i) {
    return direction[i] > 0 ? square_first(bits) : 63 - __builtin_clzll(bits);
}

// Slider attacks by lookup. The pieces on a square's lines, less the last
// square of each line (a piece there hides nothing), times the square's factor
// bring into the top bits an index into the square's block of attack sets: the
// factors were chosen so that blocker sets with different attacks never share
// an index.
struct SliderLookup {
    uint64_t mask;
    uint64_t factor;
    const uint64_t *attacks;
    int shift;
};
extern SliderLookup rook_lookup[64], bishop_lookup[64];

inline uint64_t slider_lookup_attacks(const SliderLookup &lookup, uint64_t occupied) {
#if defined(__i386__)
    // An index has at most 12 bits, so the shift is 52 or more and only the
    // product's high half is shifted: 32-bit x86 shifts a 64-bit word by a
    // variable count in several steps.
    return lookup.attacks[uint32_t(((occupied & lookup.mask) * lookup.factor) >> 32) >> (lookup.shift - 32)];
#else
    return lookup.attacks[((occupied & lookup.mask) * lookup.factor) >> lookup.shift];
#endif
}
// The squares that a rook or a bishop on square reaches over the occupancy
// given, the first piece of each line included.
inline uint64_t rook_attacks(int square, uint64_t occupied) {
    return slider_lookup_attacks(rook_lookup[square], occupied);
}
inline uint64_t bishop_attacks(int square, uint64_t occupied) {
    return slider_lookup_attacks(bishop_lookup[square], occupied);
}

constexpr int promotion_row[2] = {0, 7};
// The promotion flag with the placed piece: a pawn promotes to a queen or a knight only.
constexpr Move QUEEN_PROMOTION = MOVE_PROMOTION | Move(QUEEN) << 12;
constexpr Move KNIGHT_PROMOTION = MOVE_PROMOTION | Move(KNIGHT) << 12;
// Bit sets of each colour's pawns' home row (the files' are board.h's).
constexpr uint64_t double_push_row_bits[2] = {0xFFull << 48, 0xFFull << 8};

// attacks.cpp
extern int32_t attack_mask[239];   // indexed by 0x88 difference + 119
extern int32_t attack_step[239];
void init_attack_tables();
// The squares strictly between two squares on one file, rank or diagonal (0
// for any other pair), and the index in the direction list of the step from
// one square to another: 0-7 along a line, 8-15 for a knight's jump, -1 for
// any other pair.
extern uint64_t squares_between[64][64];
extern int8_t step_direction[64][64];
// Whether some piece of colour (the attacker, not the defender) attacks square.
// Pawns, knights and the king by one table read each; a bishop, rook or queen
// by a lookup when one stands on a line through the square.
inline bool square_attacked(const Position &pos, int square, int colour) {
    const uint64_t *own = pos.piece_bits[colour];
    if ((pawn_attack_origins.square[colour][square] & own[PAWN]) || (reach_bits.piece[KNIGHT][square] & own[KNIGHT]) ||
        (reach_bits.piece[KING][square] & own[KING]))
        return true;
    const uint64_t straight = own[ROOK] | own[QUEEN], diagonal = own[BISHOP] | own[QUEEN];
    const uint64_t occupied = pos.occupied_bits;
    if ((reach_bits.piece[ROOK][square] & straight) && (rook_attacks(square, occupied) & straight)) return true;
    return (reach_bits.piece[BISHOP][square] & diagonal) && (bishop_attacks(square, occupied) & diagonal);
}
// Whether the side to move's king is attacked by the opponent.
inline bool in_check(const Position &pos) { return square_attacked(pos, pos.king_square[pos.side], pos.opponent); }
// Whether making m (a pseudo-legal move of the side to move, not a castling)
// would leave the mover's king attacked: the test after make_move, without it.
bool move_leaves_king_attacked(const Position &pos, Move m);
// What the legality test of a whole list reads off the position once: the
// mover's king, the squares a move other than the king's must reach (the
// checker or a square between, everything when not in check, none in double
// check), and the mover's pieces pinned to the king, which may only move
// along the pin.
struct KingSafety {
    int king;
    uint64_t evasions;
    uint64_t pinned;
};
KingSafety king_safety_of(const Position &pos);
// move_leaves_king_attacked for a move of the list, from what KingSafety holds.
bool move_exposes_king(const Position &pos, const KingSafety &safety, Move m);
// The static conditions of castling by rule for side us: the right, its rook
// in place and every square the king and rook cross or land on empty but
// for those two (the king's square is the caller's to test).
inline bool castling_is_open(const Position &pos, int us, const CastlingRule &rule, int right) {
    return (pos.castling & right) && !(pos.occupied_bits & rule.empty) && pos.piece[rule.rook] == ROOK &&
           pos.colour[rule.rook] == us;
}
// Whether m is a castling move the side to move may play now: the right, the
// king and rook at home, the squares they cross or land on empty, the king
// not in check and not passing or landing on an attacked square (attacked
// with the castling rook still in place: whether the king stands attacked
// once the rook has gone is the test after the move, as for any move).
bool castling_is_legal(const Position &pos, Move m);

// generate.cpp. Each generator writes the list of the position's ply into
// move_stack, from entry ply of list_start up to entry ply + 1, and returns
// true. It returns false, with the
// list left empty, as soon as the side to move can capture the enemy king: the
// move into this position was illegal, and the caller scores the node as won
// for the side to move (SCORE_INFINITE - ply).
// Pseudo-legal: attacks on the king and its castling path untested.
bool generate_pseudo_moves(const Position &pos, MoveStack &move_stack);
// The legal moves; an empty list with true is mate or stalemate. Also clears
// the line entries of the next ply, as a make and unmake there would.
bool generate_moves(Position &pos, MoveStack &move_stack);

// captures.cpp, for the quiescence search, under the same return rule: the
// captures (en passant excepted) and the promotions by push, to a queen and a
// knight, of the pseudo-legal list, in its order.
bool generate_captures(const Position &pos, MoveStack &move_stack);

// move_parse.cpp
// Finds the legal move that the coordinate text names ("e2e4", "e7e8n", and
// the castling words "o-o", "o-o-o"); the generator's list at the position's ply
// is rebuilt on the way in move_stack. false when the text names no legal move.
bool parse_move_text(Position &pos, MoveStack &move_stack, const char *text, Move *out);
