// Making and taking back moves on a Position, and game moves.
#include "board/board.h"

#include <cstring>

// The checking build ends every make and unmake, the null move's included,
// with the full recount; the normal build checks only the squares it touches.
#ifdef PELGRIN_CHECKS
constexpr bool FULL_CHECKS = true;
#else
constexpr bool FULL_CHECKS = false;
#endif

// Make and unmake each take one of three paths: the plain move (and the
// null move), the plain capture, and the general path, one piece change at a
// time, of the moves that need more (promotions, en passant, castling). The
// capture and general paths are functions of their own (OUT_OF_LINE), so
// that the short paths, the most of a search, keep their few values in
// registers.
constexpr Move MOVE_SPECIAL = MOVE_PROMOTION | MOVE_EN_PASSANT | MOVE_CASTLING;

// Slots and sides are read as unsigned values: a slot out of range fails the
// same test as a negative one, and neither needs widening as an index.
static inline uint32_t slot_at(const Position &pos, int square) { return uint32_t(pos.slot_of[square]); }

// The mover as make finds it on its origin; returns its slot.
static inline uint32_t mover_slot(const Position &pos, int type, uint32_t colour, int from) {
    uint32_t t = slot_at(pos, from);
    ensure(pos.piece[from] == type && uint32_t(pos.colour[from]) == colour && t < 32 && pos.square_of[t] == from);
    return t;
}

// The placed piece as unmake finds it on the destination; returns its slot.
static inline uint32_t placed_slot(const Position &pos, int type, uint32_t colour, int to) {
    uint32_t t = slot_at(pos, to);
    ensure(pos.piece[to] == type && uint32_t(pos.colour[to]) == colour && t < 32 && pos.square_of[t] == to);
    return t;
}

static inline void ensure_empty(const Position &pos, int square) {
    ensure(pos.piece[square] == NO_PIECE && pos.slot_of[square] == -1);
}

// Rights lost by the mover: a king gives up both of its side, any rook
// leaving a castling rook's square gives up that right, whichever colour the
// right belongs to.
static inline void mover_rights_lost(Position &pos, int type, uint32_t colour, int from) {
    if (type == KING) pos.castling &= ~castling_rights_of(int(colour));
    else if (type == ROOK) pos.castling &= ~pos.rook_rights[from];
}

// The keys and rights before the move, kept in the undo record of the new
// position (entry k) for unmake to put back.
static inline UndoRecord &undo_save(Position &pos, int k) {
    UndoRecord &u = pos.undo[k];
    u.hash = pos.hash;
    u.eval_key = pos.eval_key;
    u.castling_before = int8_t(pos.castling);
    return u;
}

// The new position on the line: entry k, one ply deeper, the other side to move.
static inline void line_push(Position &pos, Move m, int k) {
    pos.line[k] = m;
    pos.line_hash[k] = pos.hash;
    pos.ply++;
    pos.side ^= 1;
    pos.opponent ^= 1;
    if (FULL_CHECKS) ensure(board_is_consistent(pos));
}

// Takes entry k off the line and puts back the keys and rights make saved;
// returns the undo record for the pieces' way back.
static inline UndoRecord &line_pop(Position &pos, int k) {
    pos.line[k] = 0;
    pos.line_hash[k] = 0;
    pos.ply--;
    pos.side ^= 1;
    pos.opponent ^= 1;
    UndoRecord &u = pos.undo[k];
    pos.hash = u.hash;
    pos.eval_key = u.eval_key;
    pos.castling = u.castling_before;
    return u;
}

// The end of every unmake: the record reads as unused again.
static inline void undo_clear(Position &pos, UndoRecord &u) {
    u = UndoRecord{};
    if (FULL_CHECKS) ensure(board_is_consistent(pos));
}

// A plain move: no capture, no promotion, no castling; or the null move. A
// pawn that does not capture keeps its file, so no pawn count changes.
static inline void make_plain(Position &pos, Move m) {
    uint32_t s = uint32_t(pos.side);
    if (m == 0) {
        int k = pos.game_ply + pos.ply + 1;
        undo_save(pos, k);
        pos.hash ^= zobrist[s][PAWN][0];
        line_push(pos, m, k);
        return;
    }
    uint32_t from = uint32_t(move_from(m)), to = uint32_t(move_to(m)), type = uint32_t(move_placed(m));
    uint32_t t = mover_slot(pos, int(type), s, int(from));
    ensure_empty(pos, int(to));
    pos.piece[from] = NO_PIECE;
    pos.colour[from] = NO_COLOUR;
    pos.slot_of[from] = -1;
    pos.piece[to] = int(type);
    pos.colour[to] = int(s);
    pos.slot_of[to] = int(t);
    pos.square_of[t] = int(to);
    if (type == KING) pos.king_square[s] = int(to);
    uint64_t bits = square_bit(int(from)) | square_bit(int(to));
    pos.piece_bits[s][type] ^= bits;
    pos.occupied_bits ^= bits;

    // The keys and rights, saved just before they change
    const uint64_t *piece_keys = zobrist[s][type], *slot_keys = eval_keys.slot_square[t];
    uint64_t z = piece_keys[from] ^ piece_keys[to];
    int k = pos.game_ply + pos.ply + 1;
    undo_save(pos, k);
    pos.hash ^= z;
    pos.eval_key ^= z ^ slot_keys[from] ^ slot_keys[to];
    mover_rights_lost(pos, int(type), s, int(from));
    line_push(pos, m, k);
}

static inline void unmake_plain(Position &pos, Move m) {
    int k = pos.game_ply + pos.ply;
    UndoRecord &u = line_pop(pos, k);
    if (m != 0) {
        uint32_t s = uint32_t(pos.side);
        uint32_t from = uint32_t(move_from(m)), to = uint32_t(move_to(m)), type = uint32_t(move_placed(m));
        uint32_t t = placed_slot(pos, int(type), s, int(to));
        ensure_empty(pos, int(from));
        pos.piece[to] = NO_PIECE;
        pos.colour[to] = NO_COLOUR;
        pos.slot_of[to] = -1;
        pos.piece[from] = int(type);
        pos.colour[from] = int(s);
        pos.slot_of[from] = int(t);
        pos.square_of[t] = int(from);
        if (type == KING) pos.king_square[s] = int(from);
        uint64_t bits = square_bit(int(from)) | square_bit(int(to));
        pos.piece_bits[s][type] ^= bits;
        pos.occupied_bits ^= bits;
    }
    undo_clear(pos, u);
}

// A plain capture: the victim stands on the destination, which the mover
// takes over, so that square stays occupied and its entries are written once.
OUT_OF_LINE static void make_capture(Position &pos, Move m) {
    int k = pos.game_ply + pos.ply + 1;
    uint32_t s = uint32_t(pos.side), o = s ^ 1;
    UndoRecord &u = undo_save(pos, k);
    uint32_t from = uint32_t(move_from(m)), to = uint32_t(move_to(m)), type = uint32_t(move_placed(m));
    uint32_t t = mover_slot(pos, int(type), s, int(from));
    uint32_t victim = uint32_t(pos.piece[to]), victim_slot = slot_at(pos, int(to));
    ensure(uint32_t(pos.colour[to]) == o && victim_slot < 32 && pos.square_of[victim_slot] == int(to));
    u.captured_square = int8_t(to);
    u.captured_piece = int8_t(victim);
    u.captured_slot = int8_t(victim_slot);

    // The victim leaves
    pos.square_of[victim_slot] = -1;
    pos.material[o] -= piece_value[victim];
    pos.piece_count[o][victim]--;
    if (victim == PAWN) pos.pawns_on_file[o][square_file(int(to))]--;
    else if (victim == ROOK) pos.castling &= ~(pos.rook_rights[to] & castling_rights_of(int(o)));
    pos.piece_bits[o][victim] ^= square_bit(int(to));

    // The mover takes its square
    pos.piece[from] = NO_PIECE;
    pos.colour[from] = NO_COLOUR;
    pos.slot_of[from] = -1;
    pos.piece[to] = int(type);
    pos.colour[to] = int(s);
    pos.slot_of[to] = int(t);
    pos.square_of[t] = int(to);
    if (type == PAWN) {
        pos.pawns_on_file[s][square_file(int(from))]--;
        pos.pawns_on_file[s][square_file(int(to))]++;
    } else if (type == KING) {
        pos.king_square[s] = int(to);
    }
    pos.piece_bits[s][type] ^= square_bit(int(from)) | square_bit(int(to));
    pos.occupied_bits ^= square_bit(int(from));
    mover_rights_lost(pos, int(type), s, int(from));

    // Both pieces' keys at once
    const uint64_t *mover_keys = zobrist[s][type], *mover_slot_keys = eval_keys.slot_square[t];
    uint64_t z = zobrist[o][victim][to] ^ mover_keys[from] ^ mover_keys[to];
    pos.hash = u.hash ^ z;
    pos.eval_key = u.eval_key ^ z ^ eval_keys.slot_square[victim_slot][to] ^ mover_slot_keys[from] ^ mover_slot_keys[to];
    line_push(pos, m, k);
}

OUT_OF_LINE static void unmake_capture(Position &pos, Move m) {
    int k = pos.game_ply + pos.ply;
    UndoRecord &u = line_pop(pos, k);
    uint32_t s = uint32_t(pos.side), o = s ^ 1;
    int from = move_from(m), to = move_to(m), type = move_placed(m);
    uint32_t t = placed_slot(pos, type, s, to);
    int victim = u.captured_piece;
    uint32_t victim_slot = uint32_t(u.captured_slot);
    ensure_empty(pos, from);
    ensure(u.captured_square == to && victim_slot < 32 && pos.square_of[victim_slot] == -1);

    // The mover goes back
    pos.piece[from] = type;
    pos.colour[from] = int(s);
    pos.slot_of[from] = int(t);
    pos.square_of[t] = from;
    if (type == PAWN) {
        pos.pawns_on_file[s][square_file(to)]--;
        pos.pawns_on_file[s][square_file(from)]++;
    } else if (type == KING) {
        pos.king_square[s] = from;
    }
    pos.piece_bits[s][type] ^= square_bit(from) | square_bit(to);
    pos.occupied_bits ^= square_bit(from);

    // The victim comes back
    pos.piece[to] = victim;
    pos.colour[to] = int(o);
    pos.slot_of[to] = int(victim_slot);
    pos.square_of[victim_slot] = to;
    pos.material[o] += piece_value[victim];
    pos.piece_count[o][victim]++;
    if (victim == PAWN) pos.pawns_on_file[o][square_file(to)]++;
    pos.piece_bits[o][victim] ^= square_bit(to);
    undo_clear(pos, u);
}

// The rule of castling move m of side s.
static inline const CastlingRule &castling_rule_of(const Position &pos, int s, Move m) {
    return pos.castling_rule[castling_rule_index(s, (m & MOVE_KINGSIDE) != 0)];
}

// Castling: king and rook both leave before either lands, since in Chess960
// either may land where the other stood (or stay where it is).
static void make_castling(Position &pos, Move m) {
    int k = pos.game_ply + pos.ply + 1;
    int s = pos.side;
    undo_save(pos, k);
    const CastlingRule &rule = castling_rule_of(pos, s, m);
    int king = move_from(m), rook = rule.rook;
    int king_slot = int(mover_slot(pos, KING, uint32_t(s), king));
    int rook_slot = int(mover_slot(pos, ROOK, uint32_t(s), rook));
    lift_piece(pos, KING, s, king, king_slot);
    lift_piece(pos, ROOK, s, rook, rook_slot);
    ensure_empty(pos, rule.king_to);
    ensure_empty(pos, rule.rook_to);
    drop_piece(pos, ROOK, s, rule.rook_to, rook_slot);
    drop_piece(pos, KING, s, rule.king_to, king_slot);
    pos.castlings_made[s]++;
    pos.castling &= ~castling_rights_of(s);
    line_push(pos, m, k);
}

static void unmake_castling(Position &pos, Move m) {
    int k = pos.game_ply + pos.ply;
    UndoRecord &u = line_pop(pos, k);
    int s = pos.side;
    const CastlingRule &rule = castling_rule_of(pos, s, m);
    int king = move_from(m), rook = rule.rook;
    int king_slot = int(placed_slot(pos, KING, uint32_t(s), rule.king_to));
    int rook_slot = int(placed_slot(pos, ROOK, uint32_t(s), rule.rook_to));
    lift_placement(pos, KING, s, rule.king_to, king_slot);
    lift_placement(pos, ROOK, s, rule.rook_to, rook_slot);
    ensure_empty(pos, king);
    ensure_empty(pos, rook);
    drop_placement(pos, ROOK, s, rook, rook_slot);
    drop_placement(pos, KING, s, king, king_slot);
    pos.castlings_made[s]--;
    undo_clear(pos, u);
}

// Promotions and en passant, one piece change at a time; castling has its own.
OUT_OF_LINE static void make_special(Position &pos, Move m) {
    if (move_is_castling(m)) {
        make_castling(pos, m);
        return;
    }
    int k = pos.game_ply + pos.ply + 1;
    int s = pos.side, o = pos.opponent;
    UndoRecord &u = undo_save(pos, k);
    int from = move_from(m), to = move_to(m), placed = move_placed(m);
    int mover = move_is_promotion(m) ? PAWN : placed;
    int t = int(mover_slot(pos, mover, uint32_t(s), from));

    // The mover: a promoting pawn leaves the board here, any other piece
    // moves once its square is free.
    if (placed != mover) lift_piece(pos, mover, s, from, t);

    // Capture
    if (move_is_capture(m)) {
        int q = move_is_en_passant(m) ? to - pawn_step[s] : to;
        int victim = pos.piece[q], victim_slot = pos.slot_of[q];
        u.captured_square = int8_t(q);
        u.captured_piece = int8_t(victim);
        u.captured_slot = int8_t(victim_slot);
        ensure(pos.colour[q] == o && victim_slot >= 0 && pos.square_of[victim_slot] == q);
        lift_piece(pos, victim, o, q, victim_slot);
        if (victim == ROOK) pos.castling &= ~(pos.rook_rights[q] & castling_rights_of(o));
    }

    // Place the piece
    ensure_empty(pos, to);
    if (placed != mover) drop_piece(pos, placed, s, to, t);
    else shift_piece(pos, mover, s, from, to, t);
    mover_rights_lost(pos, mover, uint32_t(s), from);
    line_push(pos, m, k);
}

OUT_OF_LINE static void unmake_special(Position &pos, Move m) {
    if (move_is_castling(m)) {
        unmake_castling(pos, m);
        return;
    }
    int k = pos.game_ply + pos.ply;
    UndoRecord &u = line_pop(pos, k);
    int s = pos.side, o = pos.opponent;
    int from = move_from(m), to = move_to(m), placed = move_placed(m);
    int mover = move_is_promotion(m) ? PAWN : placed;
    int t = int(placed_slot(pos, placed, uint32_t(s), to));

    // The placed piece: a promoted one leaves the board, any other piece goes
    // back to its origin at once.
    if (placed != mover) {
        lift_placement(pos, placed, s, to, t);
    } else {
        ensure_empty(pos, from);
        shift_placement(pos, mover, s, to, from, t);
    }

    // Give the captured piece back its square and slot
    if (move_is_capture(m)) {
        int q = u.captured_square, victim_slot = u.captured_slot;
        ensure(pos.piece[q] == NO_PIECE && pos.slot_of[q] == -1 && victim_slot >= 0 && victim_slot < 32 &&
               pos.square_of[victim_slot] == -1);
        drop_placement(pos, u.captured_piece, o, q, victim_slot);
    }

    // The promoting pawn back on its origin
    if (placed != mover) {
        ensure(pos.piece[from] == NO_PIECE && pos.slot_of[from] == -1 && pos.square_of[t] == -1);
        drop_placement(pos, mover, s, from, t);
    }
    undo_clear(pos, u);
}

void make_move(Position &pos, Move m) {
    if (m & MOVE_SPECIAL) make_special(pos, m);
    else if (m & MOVE_CAPTURE) make_capture(pos, m);
    else make_plain(pos, m);
}

void unmake_move(Position &pos, Move m) {
    if (m & MOVE_SPECIAL) unmake_special(pos, m);
    else if (m & MOVE_CAPTURE) unmake_capture(pos, m);
    else unmake_plain(pos, m);
}

bool play_move(Position &pos, Move m) {
    if (pos.game_ply >= MAX_GAME_MOVES) return false;
    // The trial runs the consistency checks of both operations before the
    // move is made for good.
    make_move(pos, m);
    unmake_move(pos, m);
    make_move(pos, m);
    pos.ply = 0;
    pos.game_ply++;
    pos.line_length = pos.game_ply;
    return true;
}

void forget_oldest_game_moves(Position &pos, int count) {
    ensure(count > 0 && count < pos.game_ply && pos.ply == 0);
    int kept = pos.game_ply - count;
    memmove(&pos.line[1], &pos.line[count + 1], size_t(kept) * sizeof pos.line[0]);
    memmove(&pos.line_hash[1], &pos.line_hash[count + 1], size_t(kept) * sizeof pos.line_hash[0]);
    memmove(&pos.undo[1], &pos.undo[count + 1], size_t(kept) * sizeof pos.undo[0]);
    // The entries freed above the game read as an empty search line again.
    for (int k = kept + 1; k <= pos.game_ply; k++) {
        pos.line[k] = 0;
        pos.line_hash[k] = 0;
        pos.undo[k] = UndoRecord{};
    }
    pos.game_ply = kept;
    pos.line_length = kept;
}
