// The capture generator of the quiescence search: captures and promotions
// only, in the order in which the pseudo-legal generator emits the same moves.
#include "movegen/movegen.h"

// The squares met stepping from each square in each direction of the list,
// nearest first, -1 after the last: the capture generator walks these instead
// of converting 0x88 numbers at every step.
struct CaptureRays {
    int8_t square[64][16][8];
};

static constexpr CaptureRays build_capture_rays() {
    CaptureRays rays{};
    for (int square = 0; square < 64; square++)
        for (int i = 0; i < 16; i++) {
            int k = 0;
            for (int x = ((square >> 3) << 4 | (square & 7)) + direction[i]; !(x & 0x88); x += direction[i])
                rays.square[square][i][k++] = int8_t((x >> 4) << 3 | (x & 7));
            for (; k < 8; k++) rays.square[square][i][k] = -1;
        }
    return rays;
}

static constexpr CaptureRays capture_rays = build_capture_rays();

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

int generate_captures() {
    int us = pos.side, them = pos.opponent, enemy_king = pos.king_square[them];
    Move *moves = move_stack.moves;
    int start = move_stack.list_start[ply];
    int end = start;
    move_stack.list_start[ply + 1] = start;
    for (int slot = pos.first_slot[us]; slot <= pos.last_slot[us]; slot++) {
        int from = pos.square_of[slot];
        if (from < 0) continue;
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
                if (ahead - 1 == enemy_king) return 0;
                add_pawn_capture(base, ahead - 1, us, moves, end);
            }
            if (square_file(from) < 7 && pos.colour[ahead + 1] == them) {
                if (ahead + 1 == enemy_king) return 0;
                add_pawn_capture(base, ahead + 1, us, moves, end);
            }
            continue;
        }
        bool slides = piece_slides[type];
        for (int i = direction_first[type]; i <= direction_last[type]; i++) {
            const int8_t *ray = capture_rays.square[from][i];
            for (int square = *ray; square >= 0; square = *++ray) {
                if (pos.piece[square] != NO_PIECE) {
                    if (pos.colour[square] == them) {
                        if (square == enemy_king) return 0;
                        moves[end++] = base | MOVE_CAPTURE | Move(square);
                    }
                    break;
                }
                if (!slides) break;
            }
        }
    }
    move_stack.list_start[ply + 1] = end;
    return 1;
}
