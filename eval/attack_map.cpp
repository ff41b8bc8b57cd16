// The attack map: for both colours and every square, how many attacks reach
// the square and which piece types make them. Every full evaluation rebuilds
// it before any term reads it.
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

uint32_t attack_map[2][64];

static inline void attack_map_add(uint32_t *word, int x, uint32_t bit) {
    uint32_t &entry = word[from_0x88(x)];
    entry = (entry + 1) | bit;
}

// A slider's line: direct attacks up to and including the first blocker, then,
// when the blocker is an own slider moving along the same line, one x-ray
// segment that adds to the counts only.
static void attack_map_slide(uint32_t *word, int colour, int origin, int step, uint32_t bit) {
    int x = origin + step;
    while (!off_board_0x88(x)) {
        attack_map_add(word, x, bit);
        int blocker = from_0x88(x);
        if (pos.piece[blocker] == NO_PIECE) {
            x += step;
            continue;
        }
        int type = pos.piece[blocker];
        if (pos.colour[blocker] != colour || !piece_slides[type] ||
            !(attack_mask[x - origin + 119] & (1 << type)))
            return;
        for (x += step; !off_board_0x88(x); x += step) {
            int square = from_0x88(x);
            word[square] += 1;
            if (pos.piece[square] != NO_PIECE) return;
        }
        return;
    }
}

void build_attack_map() {
    std::memset(attack_map, 0, sizeof attack_map);
    for (int colour = WHITE; colour <= BLACK; colour++) {
        uint32_t *word = attack_map[colour];
        int pawn_ahead = 2 * pawn_step[colour];   // one row in 0x88 numbering
        for (int slot = pos.first_slot[colour]; slot <= pos.last_slot[colour]; slot++) {
            int square = pos.square_of[slot];
            if (square < 0) continue;
            int type = pos.piece[square];
            uint32_t bit = attack_bit[type];
            int x = to_0x88(square);
            if (type == PAWN) {
                if (!off_board_0x88(x + pawn_ahead - 1)) attack_map_add(word, x + pawn_ahead - 1, bit);
                if (!off_board_0x88(x + pawn_ahead + 1)) attack_map_add(word, x + pawn_ahead + 1, bit);
            } else if (piece_slides[type]) {
                for (int i = direction_first[type]; i <= direction_last[type]; i++)
                    attack_map_slide(word, colour, x, direction[i], bit);
            } else {
                for (int i = direction_first[type]; i <= direction_last[type]; i++)
                    if (!off_board_0x88(x + direction[i])) attack_map_add(word, x + direction[i], bit);
            }
        }
    }
}
