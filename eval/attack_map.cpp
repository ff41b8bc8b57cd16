// The attack map: for both colours and every square, how many attacks reach
// the square and which piece types make them. Every full evaluation rebuilds
// it before any term reads it.
#include <cstring>

#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"

// The sliders that move along each direction of the list: rook and queen on
// files and ranks, bishop and queen on diagonals (as bits 1 << type).
constexpr int line_sliders[8] = {0x30, 0x30, 0x30, 0x30, 0x28, 0x28, 0x28, 0x28};

static inline void attack_map_add(uint32_t *word, int square, uint32_t bit) {
    word[square] = (word[square] + 1) | bit;
}

// A slider's line: direct attacks up to and including the first blocker, then,
// when the blocker is an own slider moving along the same line, one x-ray
// segment that adds to the counts only.
static void attack_map_slide(const Position &pos, uint32_t *word, int colour, int origin, int direction_index,
                             uint32_t bit) {
    for (const int8_t *ray = square_rays.square[origin][direction_index]; *ray >= 0; ray++) {
        int blocker = *ray;
        attack_map_add(word, blocker, bit);
        int type = pos.piece[blocker];
        if (type == NO_PIECE) continue;
        if (pos.colour[blocker] != colour || !(line_sliders[direction_index] & (1 << type))) return;
        for (ray++; *ray >= 0; ray++) {
            word[*ray] += 1;
            if (pos.piece[*ray] != NO_PIECE) return;
        }
        return;
    }
}

void build_attack_map(const Position &pos, EvalState &ev) {
    std::memset(ev.attack_map, 0, sizeof ev.attack_map);
    for (int colour = WHITE; colour <= BLACK; colour++) {
        uint32_t *word = ev.attack_map[colour];
        for (int slot = pos.first_slot[colour]; slot <= pos.last_slot[colour]; slot++) {
            int square = pos.square_of[slot];
            if (square < 0) continue;
            int type = pos.piece[square];
            uint32_t bit = attack_bit[type];
            if (type == PAWN) {
                // A pawn never stands on its last row: the square ahead is on the board.
                int ahead = square + pawn_step[colour];
                if (square_file(square) > 0) attack_map_add(word, ahead - 1, bit);
                if (square_file(square) < 7) attack_map_add(word, ahead + 1, bit);
            } else if (piece_slides[type]) {
                for (int i = direction_first[type]; i <= direction_last[type]; i++)
                    attack_map_slide(pos, word, colour, square, i, bit);
            } else {
                for (int i = direction_first[type]; i <= direction_last[type]; i++) {
                    int target = square_rays.square[square][i][0];
                    if (target >= 0) attack_map_add(word, target, bit);
                }
            }
        }
    }
}
