// Coordinate move text of the engine's own moves.
#include "board/board.h"

// Builds a move's text as from-square, to-square and an optional promotion letter, so out needs
// six bytes: a7 to a8 placing type 5 gives "a7a8q".
constexpr const char *promotion_letter[7] = {"", "p", "n", "b", "r", "q", "k"};

char *move_text(Move m, char *out) {
    char *p = out;
    const char *from = square_name[move_from(m)], *to = square_name[move_to(m)];
    *p++ = from[0];
    *p++ = from[1];
    *p++ = to[0];
    *p++ = to[1];
    if (move_is_promotion(m)) {
        const char *letter = promotion_letter[move_placed(m) < 7 ? move_placed(m) : 0];
        if (*letter) *p++ = *letter;
    }
    *p = 0;
    return out;
}
