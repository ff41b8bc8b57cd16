// The quiescence search: stand pat on the static evaluation and resolve
// captures and promotions, most valuable victim first. Legality is not tested:
// a move that leaves the king capturable is refuted one ply lower.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

constexpr int SORT_WHOLE_LIST_MIN = 21;   // longer hopeless lists are sorted once

// The captures of a node that stood pat below beta, best the score to beat.
OUT_OF_LINE static int quiesce_captures(Worker &w, int best, int beta) {
    Position &pos = w.pos;
    MoveStack &move_stack = w.move_stack;
    const int ply = pos.ply;
    if (!generate_captures(pos, move_stack)) return SCORE_INFINITE - ply;
    int lo = move_stack.list_start[ply], hi = move_stack.list_start[ply + 1];
    if (lo == hi) return best;

    // Ordering: victim value, the lower attacker first, recaptures well ahead
    int last_destination = move_to(last_move(pos));
    int victim_max = -SCORE_INFINITE;
    for (int i = lo; i < hi; i++) {
        Move m = move_stack.moves[i];
        move_stack.scores[i] = capture_value(pos, m, last_destination);
        if (move_is_capture(m) && piece_value[pos.piece[move_to(m)]] > victim_max)
            victim_max = piece_value[pos.piece[move_to(m)]];
    }

    // A long list that cannot bring the balance up to best is sorted once;
    // otherwise each move is selected just before it is searched.
    bool sorted = false;
    if (hi - lo >= SORT_WHOLE_LIST_MIN && pos.material[pos.side] - pos.material[pos.opponent] + victim_max < best) {
        sort_by_score(move_stack, lo, hi - 1);
        sorted = true;
    }

    for (int i = lo; i < hi; i++) {
        if (!sorted) select_best(move_stack, i, hi - 1);
        Move m = move_stack.moves[i];
        make_move(pos, m);
        int s = -quiesce(w, -beta, -best);
        unmake_move(pos, m);
        if (s > best) best = s;
        if (best >= beta) break;
    }
    return best;
}

// Most nodes end on their stand pat: that part keeps to a small frame of its
// own, and only a node with captures to try takes the loop's.
int quiesce(Worker &w, int alpha, int beta) {
    if (poll_clock(w)) return 0;
    int stand = evaluate(w.pos, w.eval, alpha, beta);
    int best = stand > alpha ? stand : alpha;
    if (stand >= beta) return best;
    if (w.pos.ply > MAX_SEARCH_PLY) return best;
    return quiesce_captures(w, best, beta);
}
