// Pseudo-legal and legal move generation into the per-ply MoveStack lists.
#include "movegen/movegen.h"

constexpr Move EN_PASSANT_WORD = 0x60001000u;   // capture, en passant, pawn placed
constexpr Move KINGSIDE_WORD = 0x08006000u;     // kingside castling, king placed
constexpr Move QUEENSIDE_WORD = 0x10006000u;    // queenside castling, king placed

static inline Move move_word(int from, int to) { return Move(from << 6 | to); }

// The square the enemy pawn skipped with its double push, or 0 when there is none.
static int en_passant_target(const Position &pos, int side) {
    if (pos.game_ply + pos.ply == 0) return pos.fen_ep_square;
    Move m = last_move(pos);
    if (m == 0 || move_placed(m) != PAWN) return 0;
    int rows = square_row(move_to(m)) - square_row(move_from(m));
    if (rows != 2 && rows != -2) return 0;
    return move_to(m) + pawn_step[side];
}

// The pawns of the side to move that can push one and two squares and that
// can take toward the a-file and toward the h-file, each onto a square of
// reach, by their squares: read off the bit sets once for all the pawns.
struct PawnMoveSets {
    uint64_t single, twice, toward_a, toward_h;
};

static inline PawnMoveSets pawn_move_sets(uint64_t pawns, int us, uint64_t empty, uint64_t enemy, uint64_t reach) {
    // A white pawn on s pushes to s - 8 and takes on s - 9 and s - 7; a black
    // one pushes to s + 8 and takes on s + 7 and s + 9.
    PawnMoveSets sets;
    const uint64_t targets = enemy & reach;
    if (us == WHITE) {
        uint64_t free = pawns & (empty << 8);
        sets.single = free & (reach << 8);
        sets.twice = free & double_push_row_bits[WHITE] & (empty << 16) & (reach << 16);
        sets.toward_a = pawns & ~FILE_A_BITS & (targets << 9);
        sets.toward_h = pawns & ~FILE_H_BITS & (targets << 7);
    } else {
        uint64_t free = pawns & (empty >> 8);
        sets.single = free & (reach >> 8);
        sets.twice = free & double_push_row_bits[BLACK] & (empty >> 16) & (reach >> 16);
        sets.toward_a = pawns & ~FILE_A_BITS & (targets >> 7);
        sets.toward_h = pawns & ~FILE_H_BITS & (targets >> 9);
    }
    return sets;
}

// Emits a pawn's move to square to, as two promotions on the last row.
static inline void add_pawn_move(Move word, bool promotes, Move *moves, int &end) {
    if (promotes) {
        moves[end++] = word | QUEEN_PROMOTION;
        moves[end++] = word | KNIGHT_PROMOTION;
    } else {
        moves[end++] = word | Move(PAWN) << 12;
    }
}

// Emits the pawn moves from the square from: the push, the double push, the
// captures toward the a-file and the h-file. Returns false when the pawn can
// take the enemy king; end is the list's write cursor.
static inline bool add_pawn_moves(const PawnMoveSets &sets, int from, int us, int enemy_king, Move *moves,
                                  int &end) {
    const uint64_t bit = square_bit(from);
    const int ahead = from + pawn_step[us];
    const bool promotes = square_row(ahead) == promotion_row[us];
    if (sets.single & bit) add_pawn_move(move_word(from, ahead), promotes, moves, end);
    if (sets.twice & bit) moves[end++] = move_make(from, ahead + pawn_step[us], PAWN);
    if (sets.toward_a & bit) {
        if (ahead - 1 == enemy_king) return false;
        add_pawn_move(move_word(from, ahead - 1) | MOVE_CAPTURE, promotes, moves, end);
    }
    if (sets.toward_h & bit) {
        if (ahead + 1 == enemy_king) return false;
        add_pawn_move(move_word(from, ahead + 1) | MOVE_CAPTURE, promotes, moves, end);
    }
    return true;
}

// The squares that a knight or a king reaches from each square, in the order
// of its directions, off-board steps left out.
struct StepLists {
    int8_t count[8][64];
    int8_t square[8][64][8];
};

constexpr StepLists build_step_lists() {
    StepLists lists{};
    for (int type = KNIGHT; type <= KING; type++) {
        if (piece_slides[type]) continue;
        for (int from = 0; from < 64; from++)
            for (int i = direction_first[type]; i <= direction_last[type]; i++) {
                int square = square_rays.square[from][i][0];
                if (square >= 0) lists.square[type][from][lists.count[type][from]++] = int8_t(square);
            }
    }
    return lists;
}

inline constexpr StepLists step_lists = build_step_lists();

// Emits the steps of a knight or a king on from onto the squares of reach;
// returns false when it can take the enemy king.
static inline bool add_step_moves(const Position &pos, int from, int type, int us, int enemy_king, uint64_t reach,
                                  Move *moves, int &end) {
    const Move base = Move(type) << 12 | Move(from) << 6;
    const int8_t *square = step_lists.square[type][from];
    for (int k = 0, count = step_lists.count[type][from]; k < count; k++) {
        int to = square[k];
        int colour = pos.colour[to];
        if (colour == us || !(reach & square_bit(to))) continue;
        if (colour != NO_COLOUR) {
            if (to == enemy_king) return false;
            moves[end++] = base | MOVE_CAPTURE | Move(to);
        } else {
            moves[end++] = base | Move(to);
        }
    }
    return true;
}

// Emits a slider's moves along one ray: reach holds the squares it reaches
// there, the first piece met included when it is an enemy. They come nearest
// first (ascending squares on a ray of positive step), the capture last.
static inline void add_ray_moves(Move base, uint64_t reach, bool ascending, uint64_t empty, Move *moves, int &end) {
    uint64_t quiet = reach & empty, capture = reach & ~empty;
    if (ascending) {
        for (; quiet; quiet &= quiet - 1) moves[end++] = base | Move(square_first(quiet));
        if (capture) moves[end++] = base | MOVE_CAPTURE | Move(square_first(capture));
    } else {
        for (; quiet; quiet &= ~square_bit(63 - __builtin_clzll(quiet)))
            moves[end++] = base | Move(63 - __builtin_clzll(quiet));
        if (capture) moves[end++] = base | MOVE_CAPTURE | Move(63 - __builtin_clzll(capture));
    }
}

// Emits the moves of a bishop, rook or queen on from onto the squares of
// reach, ray by ray, from its attacks on the board less its own pieces;
// returns false when it can take the enemy king.
static inline bool add_slider_moves(const Position &pos, int from, int type, uint64_t own, uint64_t reach,
                                    Move *moves, int &end) {
    const uint64_t occupied = pos.occupied_bits, empty = ~occupied;
    uint64_t attacks = 0;
    if (type != BISHOP) attacks = rook_attacks(from, occupied);
    if (type != ROOK) attacks |= bishop_attacks(from, occupied);
    attacks &= ~own;
    if (attacks & square_bit(pos.king_square[pos.opponent])) return false;
    attacks &= reach;
    const Move base = Move(type) << 12 | Move(from) << 6;
    const uint64_t *ray = reach_bits.ray[from];
    // The rays in the order of the direction list, each with the sign of its
    // step: +1, +8, -1, -8 along lines, +7, +9, -7, -9 along diagonals.
    if (type != BISHOP) {
        add_ray_moves(base, attacks & ray[0], true, empty, moves, end);
        add_ray_moves(base, attacks & ray[1], true, empty, moves, end);
        add_ray_moves(base, attacks & ray[2], false, empty, moves, end);
        add_ray_moves(base, attacks & ray[3], false, empty, moves, end);
    }
    if (type != ROOK) {
        add_ray_moves(base, attacks & ray[4], true, empty, moves, end);
        add_ray_moves(base, attacks & ray[5], true, empty, moves, end);
        add_ray_moves(base, attacks & ray[6], false, empty, moves, end);
        add_ray_moves(base, attacks & ray[7], false, empty, moves, end);
    }
    return true;
}

// The pseudo-legal list when reach holds every square. Otherwise its part
// whose moves other than the king's steps end on reach, castling left out:
// in check, with reach the evasion squares, the only moves that can be legal.
static inline bool generate_pseudo_onto(const Position &pos, MoveStack &move_stack, uint64_t reach) {
    int us = pos.side, them = pos.opponent;
    int enemy_king = pos.king_square[them];
    const uint64_t *own_bits = pos.piece_bits[us];
    const uint64_t own = own_bits[PAWN] | own_bits[KNIGHT] | own_bits[BISHOP] | own_bits[ROOK] | own_bits[QUEEN] |
                         own_bits[KING];
    const PawnMoveSets pawn_sets =
        pawn_move_sets(own_bits[PAWN], us, ~pos.occupied_bits, pos.occupied_bits & ~own, reach);
    Move *moves = move_stack.moves;
    int end = move_stack.list_start[pos.ply];
    move_stack.list_start[pos.ply + 1] = end;

    // En passant, the capturer on the higher file first
    int target = en_passant_target(pos, us);
    if (target != 0) {
        int victim = target - pawn_step[us];
        if (square_file(victim) < 7 && pos.piece[victim + 1] == PAWN && pos.colour[victim + 1] == us)
            moves[end++] = move_word(victim + 1, target) | EN_PASSANT_WORD;
        if (square_file(victim) > 0 && pos.piece[victim - 1] == PAWN && pos.colour[victim - 1] == us)
            moves[end++] = move_word(victim - 1, target) | EN_PASSANT_WORD;
    }

    // Pieces in slot order
    for (int slot = pos.first_slot[us]; slot <= pos.last_slot[us]; slot++) {
        int from = pos.square_of[slot];
        if (from < 0) continue;
        int type = pos.piece[from];
        bool found = type == PAWN                 ? add_pawn_moves(pawn_sets, from, us, enemy_king, moves, end)
                     : piece_slides[type] ? add_slider_moves(pos, from, type, own, reach, moves, end)
                     : type == KING       ? add_step_moves(pos, from, KING, us, enemy_king, ~uint64_t(0), moves, end)
                                          : add_step_moves(pos, from, KNIGHT, us, enemy_king, reach, moves, end);
        if (!found) return false;
    }

    // Castling on its static conditions, kingside first
    int home = pos.castling_king[us];
    if (pos.king_square[us] == home && reach == ~uint64_t(0)) {
        const CastlingRule *rules = &pos.castling_rule[castling_rule_index(us, false)];
        if (castling_is_open(pos, us, rules[1], castling_home[us].kingside_right))
            moves[end++] = move_word(home, rules[1].word_to) | KINGSIDE_WORD;
        if (castling_is_open(pos, us, rules[0], castling_home[us].queenside_right))
            moves[end++] = move_word(home, rules[0].word_to) | QUEENSIDE_WORD;
    }

    move_stack.list_start[pos.ply + 1] = end;
    return true;
}

bool generate_pseudo_moves(const Position &pos, MoveStack &move_stack) {
    return generate_pseudo_onto(pos, move_stack, ~uint64_t(0));
}

// The checking build also tries every move on the board, with the recount of
// make and unmake, and stops when the board disagrees with the test.
#ifdef PELGRIN_CHECKS
constexpr bool CHECK_LEGALITY_TEST = true;
#else
constexpr bool CHECK_LEGALITY_TEST = false;
#endif

// Whether m leaves the mover's king attacked, by making and taking it back.
static bool king_attacked_after(Position &pos, Move m) {
    make_move(pos, m);
    bool attacked = square_attacked(pos, pos.king_square[pos.opponent], pos.side);
    unmake_move(pos, m);
    return attacked;
}

// The line entries of the next position end as a make and unmake there
// leaves them, as if each move had been tried on the board.
static void clear_next_line_entries(Position &pos) {
    int next = pos.game_ply + pos.ply + 1;
    pos.line[next] = 0;
    pos.line_hash[next] = 0;
    pos.undo[next] = UndoRecord{};
}

// Keeps, in order, the moves of the list at the position's ply that do not
// leave the king attacked; returns whether a move other than castling was
// tried.
static bool keep_legal_moves(Position &pos, MoveStack &move_stack, const KingSafety &safety) {
    Move *moves = move_stack.moves;
    int begin = move_stack.list_start[pos.ply], end = move_stack.list_start[pos.ply + 1];
    int kept = begin;
    bool tested = false;
    for (int i = begin; i < end; i++) {
        Move m = moves[i];
        if (move_is_castling(m)) {
            if (!castling_is_legal(pos, m) || king_attacked_after(pos, m)) continue;
        } else {
            tested = true;
            bool attacked = move_exposes_king(pos, safety, m);
            if (CHECK_LEGALITY_TEST) ensure(attacked == king_attacked_after(pos, m));
            if (attacked) continue;
        }
        moves[i] = moves[kept];
        moves[kept++] = m;
    }
    move_stack.list_start[pos.ply + 1] = kept;
    return tested;
}

// The checking build compares the evasions with the filter of the whole
// pseudo-legal list, which then stands as the list.
static void check_evasions(Position &pos, MoveStack &move_stack, const KingSafety &safety) {
    int begin = move_stack.list_start[pos.ply], count = move_stack.list_start[pos.ply + 1] - begin;
    Move evasions[MAX_PLY_MOVES];
    for (int i = 0; i < count; i++) evasions[i] = move_stack.moves[begin + i];
    ensure(generate_pseudo_moves(pos, move_stack));
    keep_legal_moves(pos, move_stack, safety);
    ensure(move_stack.list_start[pos.ply + 1] - begin == count);
    for (int i = 0; i < count; i++) ensure(move_stack.moves[begin + i] == evasions[i]);
}

// In check only the king's steps, en passant and the moves onto the evasion
// squares can be legal, so the rest of the pseudo-legal list is not written.
// When none of those is there, the whole list is, since whether it holds a
// move other than castling decides the next position's line entries.
bool generate_moves(Position &pos, MoveStack &move_stack) {
    const KingSafety safety = king_safety_of(pos);
    if (safety.evasions != ~uint64_t(0)) {
        if (square_attacked(pos, pos.king_square[pos.opponent], pos.side)) {
            move_stack.list_start[pos.ply + 1] = move_stack.list_start[pos.ply];
            return false;
        }
        generate_pseudo_onto(pos, move_stack, safety.evasions);
        if (move_stack.list_start[pos.ply + 1] != move_stack.list_start[pos.ply]) {
            keep_legal_moves(pos, move_stack, safety);
            if (CHECK_LEGALITY_TEST) check_evasions(pos, move_stack, safety);
            clear_next_line_entries(pos);
            return true;
        }
    }
    if (!generate_pseudo_moves(pos, move_stack)) return false;
    if (keep_legal_moves(pos, move_stack, safety)) clear_next_line_entries(pos);
    return true;
}
