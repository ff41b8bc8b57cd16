// Pseudo-legal and legal move generation into the per-ply MoveStack lists.
#include "movegen/movegen.h"

MoveStack move_stack;

constexpr Move EN_PASSANT_WORD = 0x60001000u;   // capture, en passant, pawn placed
constexpr Move KINGSIDE_WORD = 0x08006000u;     // kingside castling, king placed
constexpr Move QUEENSIDE_WORD = 0x10006000u;    // queenside castling, king placed

static inline Move move_word(int from, int to) { return Move(from << 6 | to); }

// The square the enemy pawn skipped with its double push, or 0 when there is none.
static int en_passant_target(int side) {
    if (pos.game_ply + ply == 0) return pos.fen_ep_square;
    Move m = last_move();
    if (m == 0 || move_placed(m) != PAWN) return 0;
    int rows = square_row(move_to(m)) - square_row(move_from(m));
    if (rows != 2 && rows != -2) return 0;
    return move_to(m) + pawn_step[side];
}

// Emits the pawn moves from o; returns 0 when a pawn can take the enemy king.
static inline int add_pawn_moves(int o, int s, int e, int enemy_king, Move *moves, int &w) {
    int j = o + pawn_step[s];
    bool promotes = square_row(j) == promotion_row[s];
    if (pos.piece[j] == NO_PIECE) {
        if (promotes) {
            moves[w++] = move_word(o, j) | QUEEN_PROMOTION;
            moves[w++] = move_word(o, j) | KNIGHT_PROMOTION;
        } else {
            moves[w++] = move_make(o, j, PAWN);
            int jj = j + pawn_step[s];
            if (square_row(o) == double_push_row[s] && pos.piece[jj] == NO_PIECE) moves[w++] = move_make(o, jj, PAWN);
        }
    }
    // Captures towards the a-file, then towards the h-file
    for (int side_step = -1; side_step <= 1; side_step += 2) {
        if (side_step < 0 ? square_file(o) == 0 : square_file(o) == 7) continue;
        int c = j + side_step;
        if (pos.colour[c] != e) continue;
        if (c == enemy_king) return 0;
        if (promotes) {
            moves[w++] = move_word(o, c) | MOVE_CAPTURE | QUEEN_PROMOTION;
            moves[w++] = move_word(o, c) | MOVE_CAPTURE | KNIGHT_PROMOTION;
        } else {
            moves[w++] = move_make(o, c, PAWN) | MOVE_CAPTURE;
        }
    }
    return 1;
}

// Emits the moves of a knight, bishop, rook, queen or king on o; returns 0
// when it can take the enemy king.
static inline int add_piece_moves(int o, int type, int s, int e, int enemy_king, Move *moves, int &w) {
    int origin = to_0x88(o);
    bool slides = piece_slides[type];
    for (int i = direction_first[type]; i <= direction_last[type]; i++) {
        int d = direction[i];
        for (int x = origin + d; !off_board_0x88(x); x += d) {
            int sq = from_0x88(x);
            int c = pos.colour[sq];
            if (c == s) break;
            if (c == e) {
                if (sq == enemy_king) return 0;
                moves[w++] = move_make(o, sq, type) | MOVE_CAPTURE;
                break;
            }
            moves[w++] = move_make(o, sq, type);
            if (!slides) break;
        }
    }
    return 1;
}

int generate_pseudo_moves() {
    int s = pos.side, e = pos.opponent;
    int enemy_king = pos.king_square[e];
    Move *moves = move_stack.moves;
    int w = move_stack.list_start[ply];
    move_stack.list_start[ply + 1] = w;

    // En passant, the capturer on the higher file first
    int t = en_passant_target(s);
    if (t != 0) {
        int q = t - pawn_step[s];
        if (square_file(q) < 7 && pos.piece[q + 1] == PAWN && pos.colour[q + 1] == s)
            moves[w++] = move_word(q + 1, t) | EN_PASSANT_WORD;
        if (square_file(q) > 0 && pos.piece[q - 1] == PAWN && pos.colour[q - 1] == s)
            moves[w++] = move_word(q - 1, t) | EN_PASSANT_WORD;
    }

    // Pieces in slot order
    for (int slot = pos.first_slot[s]; slot <= pos.last_slot[s]; slot++) {
        int o = pos.square_of[slot];
        if (o < 0) continue;
        int type = pos.piece[o];
        int found = type == PAWN ? add_pawn_moves(o, s, e, enemy_king, moves, w)
                                 : add_piece_moves(o, type, s, e, enemy_king, moves, w);
        if (!found) return 0;
    }

    // Castling on its static conditions, kingside first
    int h = s == WHITE ? 60 : 4;
    if (pos.king_square[s] == h) {
        int kingside = s == WHITE ? CASTLE_WHITE_KINGSIDE : CASTLE_BLACK_KINGSIDE;
        int queenside = s == WHITE ? CASTLE_WHITE_QUEENSIDE : CASTLE_BLACK_QUEENSIDE;
        if ((pos.castling & kingside) && pos.piece[h + 1] == NO_PIECE && pos.piece[h + 2] == NO_PIECE &&
            pos.piece[h + 3] == ROOK && pos.colour[h + 3] == s)
            moves[w++] = move_word(h, h + 2) | KINGSIDE_WORD;
        if ((pos.castling & queenside) && pos.piece[h - 1] == NO_PIECE && pos.piece[h - 2] == NO_PIECE &&
            pos.piece[h - 3] == NO_PIECE && pos.piece[h - 4] == ROOK && pos.colour[h - 4] == s)
            moves[w++] = move_word(h, h - 2) | QUEENSIDE_WORD;
    }

    move_stack.list_start[ply + 1] = w;
    return 1;
}

int generate_moves() {
    if (!generate_pseudo_moves()) return 0;
    Move *moves = move_stack.moves;
    int begin = move_stack.list_start[ply], end = move_stack.list_start[ply + 1];
    int w = begin;
    for (int r = begin; r < end; r++) {
        Move m = moves[r];
        if (move_is_castling(m)) {
            if (!castling_is_legal(m)) continue;
            make_move(m);
            int attacked = square_attacked(pos.king_square[pos.opponent], pos.side);
            unmake_move(m);
            if (attacked) continue;
        } else if (move_leaves_king_attacked(m)) {
            continue;
        }
        moves[r] = moves[w];
        moves[w++] = m;
    }
    move_stack.list_start[ply + 1] = w;
    return 1;
}
