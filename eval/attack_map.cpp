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

// One more attack, by a piece of the given bit, on every square of squares.
static inline void attack_map_add_all(uint32_t *word, uint64_t squares, uint32_t bit) {
    for (; squares; squares &= squares - 1) attack_map_add(word, __builtin_ctzll(squares), bit);
}

// The order of the additions does not matter, so the pieces come by type from
// the bit sets: the pawns of a colour by two shifts, one per capture side.
void build_attack_map(const Position &pos, EvalState &ev) {
    constexpr uint64_t FILE_A_BITS = 0x0101010101010101ull, FILE_H_BITS = FILE_A_BITS << 7;
    std::memset(ev.attack_map, 0, sizeof ev.attack_map);
    for (int colour = WHITE; colour <= BLACK; colour++) {
        uint32_t *word = ev.attack_map[colour];
        const uint64_t *own = pos.piece_bits[colour];
        // A pawn never stands on its last row: the squares it attacks are on the board.
        uint64_t toward_a = own[PAWN] & ~FILE_A_BITS, toward_h = own[PAWN] & ~FILE_H_BITS;
        attack_map_add_all(word, colour == WHITE ? toward_a >> 9 : toward_a << 7, ATTACK_PAWN);
        attack_map_add_all(word, colour == WHITE ? toward_h >> 7 : toward_h << 9, ATTACK_PAWN);
        for (uint64_t bits = own[KNIGHT]; bits; bits &= bits - 1)
            attack_map_add_all(word, reach_bits.piece[KNIGHT][__builtin_ctzll(bits)], ATTACK_KNIGHT);
        for (uint64_t bits = own[KING]; bits; bits &= bits - 1)
            attack_map_add_all(word, reach_bits.piece[KING][__builtin_ctzll(bits)], ATTACK_KING);
        for (int type = BISHOP; type <= QUEEN; type++)
            for (uint64_t bits = own[type]; bits; bits &= bits - 1) {
                int square = __builtin_ctzll(bits);
                for (int i = direction_first[type]; i <= direction_last[type]; i++)
                    attack_map_slide(pos, word, colour, square, i, attack_bit[type]);
            }
    }
}
