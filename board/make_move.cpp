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

// The castling right that a rook on each corner stands for.
static inline int corner_right(int square) {
    for (const CastlingHome &home : castling_home) {
        if (square == home.kingside_rook) return home.kingside_right;
        if (square == home.queenside_rook) return home.queenside_right;
    }
    return 0;
}

// Moves the castling rook from one square to another, keeping its slot; with
// its keys at make, without them at unmake.
static inline int castling_rook_slot(const Position &pos, int colour, int from, int to) {
    int slot = pos.slot_of[from];
    ensure(pos.piece[from] == ROOK && pos.colour[from] == colour && slot >= 0 && pos.square_of[slot] == from);
    ensure(pos.piece[to] == NO_PIECE && pos.slot_of[to] == -1);
    return slot;
}

void make_move(Position &pos, Move m) {
    int s = pos.side, o = pos.opponent;
    int k = pos.game_ply + pos.ply;

    if (m == 0) {
        pos.hash ^= zobrist[s][PAWN][0];
    } else {
        UndoRecord &u = pos.undo[k + 1];
        int from = move_from(m), to = move_to(m), placed = move_placed(m);
        int mover = move_is_promotion(m) ? PAWN : placed;
        int t = pos.slot_of[from];
        u.hash = pos.hash;
        u.eval_key = pos.eval_key;
        u.castling_before = int8_t(pos.castling);

        // The mover: a promoting pawn leaves the board here, any other piece
        // moves once its square is free.
        ensure(pos.piece[from] == mover && pos.colour[from] == s && t >= 0 && pos.square_of[t] == from);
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
            if (victim == ROOK && (q == castling_home[o].queenside_rook || q == castling_home[o].kingside_rook))
                pos.castling &= ~corner_right(q);
        }

        // Castling rook
        if (move_is_castling(m)) {
            pos.castlings_made[s]++;
            int rook_from = m & MOVE_KINGSIDE ? from + 3 : from - 4, rook_to = m & MOVE_KINGSIDE ? from + 1 : from - 1;
            shift_piece(pos, ROOK, s, rook_from, rook_to, castling_rook_slot(pos, s, rook_from, rook_to));
        }

        // Place the piece
        ensure(pos.piece[to] == NO_PIECE && pos.slot_of[to] == -1);
        if (placed != mover) drop_piece(pos, placed, s, to, t);
        else shift_piece(pos, mover, s, from, to, t);

        // Rights lost by the mover: any rook leaving a corner gives up that
        // corner's right, whichever colour the corner belongs to.
        if (mover == KING) pos.castling &= ~castling_rights_of(s);
        else if (mover == ROOK) pos.castling &= ~corner_right(from);
    }

    pos.line[k + 1] = m;
    pos.line_hash[k + 1] = pos.hash;
    pos.ply++;
    pos.side ^= 1;
    pos.opponent ^= 1;
    if (FULL_CHECKS) ensure(board_is_consistent(pos));
}

void unmake_move(Position &pos, Move m) {
    int k = pos.game_ply + pos.ply;
    pos.line[k] = 0;
    pos.line_hash[k] = 0;
    pos.ply--;
    pos.side ^= 1;
    pos.opponent ^= 1;
    int s = pos.side, o = pos.opponent;

    if (m == 0) {
        pos.hash ^= zobrist[s][PAWN][0];
        if (FULL_CHECKS) ensure(board_is_consistent(pos));
        return;
    }

    // The keys and rights as make found them; the pieces below move by their
    // placement alone.
    UndoRecord &u = pos.undo[k];
    pos.hash = u.hash;
    pos.eval_key = u.eval_key;
    pos.castling = u.castling_before;
    int from = move_from(m), to = move_to(m), placed = move_placed(m);
    int mover = move_is_promotion(m) ? PAWN : placed;
    int t = pos.slot_of[to];

    // The placed piece: a promoted one leaves the board, any other piece goes
    // back to its origin at once.
    ensure(pos.piece[to] == placed && pos.colour[to] == s && t >= 0 && pos.square_of[t] == to);
    if (placed != mover) {
        lift_placement(pos, placed, s, to, t);
    } else {
        ensure(pos.piece[from] == NO_PIECE && pos.slot_of[from] == -1);
        shift_placement(pos, mover, s, to, from, t);
    }

    // Give the captured piece back its square and slot
    if (move_is_capture(m)) {
        int q = u.captured_square, victim_slot = u.captured_slot;
        ensure(pos.piece[q] == NO_PIECE && pos.slot_of[q] == -1 && victim_slot >= 0 && victim_slot < 32 &&
               pos.square_of[victim_slot] == -1);
        drop_placement(pos, u.captured_piece, o, q, victim_slot);
    }

    // Castling rook back to its corner
    if (move_is_castling(m)) {
        pos.castlings_made[s]--;
        int rook_from = m & MOVE_KINGSIDE ? from + 1 : from - 1, rook_to = m & MOVE_KINGSIDE ? from + 3 : from - 4;
        shift_placement(pos, ROOK, s, rook_from, rook_to, castling_rook_slot(pos, s, rook_from, rook_to));
    }

    // The promoting pawn back on its origin
    if (placed != mover) {
        ensure(pos.piece[from] == NO_PIECE && pos.slot_of[from] == -1 && pos.square_of[t] == -1);
        drop_placement(pos, mover, s, from, t);
    }

    u = UndoRecord{};
    if (FULL_CHECKS) ensure(board_is_consistent(pos));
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
