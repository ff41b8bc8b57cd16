// Attack and check tests on tables indexed by the 0x88 difference of two
// squares: one read tells whether a piece type can reach the target at all.
#include "movegen/movegen.h"

int32_t attack_mask[239];
int32_t attack_step[239];

constexpr int DIFF_OFFSET = 119;

void init_attack_tables() {
    for (int type = KNIGHT; type <= KING; type++)
        for (int i = direction_first[type]; i <= direction_last[type]; i++) {
            int d = direction[i];
            for (int k = 1; k <= 7; k++) {
                int x = k * d + DIFF_OFFSET;
                attack_mask[x] |= 1 << type;
                // The bishop's first diagonal step is also a pawn capture; the
                // rows decide which colour's pawn it is.
                if (type == BISHOP && k == 1) attack_mask[x] |= 1 << PAWN;
                if (!piece_slides[type]) break;
                attack_step[x] = d;
            }
        }
}

int square_attacked(int square, int colour) {
    int t = to_0x88(square);
    for (int slot = pos.first_slot[colour]; slot <= pos.last_slot[colour]; slot++) {
        int a = pos.square_of[slot];
        if (a < 0) continue;
        int type = pos.piece[a];
        int x = to_0x88(a) - t + DIFF_OFFSET;
        if (!(attack_mask[x] & (1 << type))) continue;
        if (piece_slides[type]) {
            // Walk from the target towards the attacker; the first blocker ends it.
            int d = attack_step[x];
            for (int u = t + d; !off_board_0x88(u); u += d) {
                int sq = from_0x88(u);
                if (sq == a) return 1;
                if (pos.piece[sq] != NO_PIECE) break;
            }
        } else if (type == PAWN) {
            if (colour == WHITE ? square_row(a) > square_row(square) : square_row(a) < square_row(square)) return 1;
        } else {
            return 1;
        }
    }
    return 0;
}

int in_check() { return square_attacked(pos.king_square[pos.side], pos.opponent); }

int castling_is_legal(Move m) {
    int s = pos.side, e = pos.opponent;
    int k = pos.king_square[s];
    int h = castling_home[s].king;
    int kingside_right = castling_home[s].kingside_right;
    int queenside_right = castling_home[s].queenside_right;

    if ((m & MOVE_KINGSIDE) && (pos.castling & kingside_right) && k == h && pos.piece[k + 1] == NO_PIECE &&
        pos.piece[k + 2] == NO_PIECE && pos.piece[k + 3] == ROOK && pos.colour[k + 3] == s &&
        !square_attacked(k, e) && !square_attacked(k + 1, e) && !square_attacked(k + 2, e))
        return 1;
    // The b-file square must be empty but may be attacked.
    if ((m & MOVE_QUEENSIDE) && (pos.castling & queenside_right) && k == h && pos.piece[k - 1] == NO_PIECE &&
        pos.piece[k - 2] == NO_PIECE && pos.piece[k - 3] == NO_PIECE && pos.piece[k - 4] == ROOK &&
        pos.colour[k - 4] == s && !square_attacked(k, e) && !square_attacked(k - 1, e) &&
        !square_attacked(k - 2, e))
        return 1;
    return 0;
}
