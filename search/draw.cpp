// The draw by rule shared by both searches: a repetition, or a run of 50
// reversible half-moves, along the game line and the search line below it.
#include "search/search_internal.h"

constexpr int REVERSIBLE_RUN_DRAW = 50;   // half-moves
constexpr int DRAW_TEST_MIN_LINE = 5;     // no repetition fits in a shorter line

static inline bool move_is_irreversible(Move m) {
    return m == 0 || (m & (MOVE_CAPTURE | MOVE_PROMOTION | MOVE_CASTLING)) != 0 || move_placed(m) == PAWN;
}

bool is_draw_by_rule(const Position &pos) {
    int t = pos.game_ply + pos.ply;
    if (t < DRAW_TEST_MIN_LINE) return false;
    int repetitions = 0;
    for (int k = 1;; k++) {
        if (move_is_irreversible(pos.line[t - k + 1])) return false;
        if (k == REVERSIBLE_RUN_DRAW) return true;
        if (t - k < 1) return false;   // position 0 has no stored key
        if (pos.line_hash[t - k] != pos.hash) continue;
        // One repetition inside the search already draws; one from before the
        // root needs a second.
        repetitions++;
        if (repetitions == 2 || t - k >= pos.game_ply) return true;
    }
}
