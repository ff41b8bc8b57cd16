// The zero-window search (beta = alpha + 1): decides only whether a node
// scores above alpha. Cuts from the transposition table, fails high on a large
// static margin near the horizon, tries a null move and reduces late moves.
#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

constexpr int ENGINE_DRAW_SCORE = -8;      // the engine's side to move scores a draw a little below 0
constexpr int STATIC_CUT_MAX_DEPTH = 2;
constexpr int STATIC_CUT_MARGIN = 2000;
constexpr int NULL_MOVE_TEST_MIN_DEPTH = 4;
constexpr int NULL_MOVE_MARGIN = 500;
constexpr int NULL_MOVE_DEPTH_COST = 3;    // the pass itself and a reduction of two
constexpr int REDUCTION_MIN_LEGAL = 4;     // the first three legal moves are never reduced

// A node that searches moves: its depth, as search_zw adjusted it, is at least 1.
OUT_OF_LINE static int zw_node(Worker &w, int alpha, int beta, int depth, bool in_check_now, bool null_child, bool on_tree) {
    Position &pos = w.pos;
    MoveStack &move_stack = w.move_stack;
    if (poll_clock(w)) return 0;
    if (pos.ply > MAX_SEARCH_PLY) return evaluate(pos, w.eval, alpha, beta);

    // Draw by rule and learned scores
    if (pos.ply > 0) {
        if (is_draw_by_rule(pos)) return pos.side == w.root_side ? ENGINE_DRAW_SCORE : 0;
        int learned;
        if (search_learned_score(w, depth, alpha, beta, &learned)) return learned;
    }

    // Transposition table cut-off
    MovePicker picker = {};
    picker.on_tree = on_tree;
    int tt_score;
    if (tt_probe(*w.table, pos, alpha, beta, depth, &tt_score, &picker.hash_move)) return tt_score;
    int last_destination = move_to(last_move(pos));

    // Static fail-high near the horizon
    if (depth <= STATIC_CUT_MAX_DEPTH && !in_check_now && pos.ply > 0 && !null_child &&
        evaluate(pos, w.eval, beta + STATIC_CUT_MARGIN - 1, beta + STATIC_CUT_MARGIN + 1) > beta + STATIC_CUT_MARGIN)
        return beta;

    // Null move
    if (w.null_move_allowed && !null_child && !in_check_now && pos.ply > 0 &&
        (depth < NULL_MOVE_TEST_MIN_DEPTH ||
         evaluate(pos, w.eval, beta + NULL_MOVE_MARGIN - 1, beta + NULL_MOVE_MARGIN + 1) >= beta + NULL_MOVE_MARGIN)) {
        bool saved = w.in_null_move;
        w.in_null_move = true;
        move_stack.list_start[pos.ply + 1] = move_stack.list_start[pos.ply];
        make_move(pos, 0);
        int score = -search_zw(w, -beta, -beta + 1, depth - NULL_MOVE_DEPTH_COST, false, true, false);
        unmake_move(pos, 0);
        w.in_null_move = saved;
        if (score >= beta) return beta;
    }

    // Move list
    bool single_reply;
    int settled;
    if (search_generate_list(w, in_check_now, &single_reply, &settled)) return settled;

    Move best = 0;
    int legal = 0;
    Move m;
    while (pick_next_move(w, &picker, &m)) {
        if (!make_move_if_legal(pos, m)) continue;
        int mover = pos.opponent;
        legal++;
        bool gives_check = in_check(pos);

        // Extension, and whether the move may be reduced
        int child_depth = depth - 1;
        bool has_reason = false;
        if (pos.ply > 2) {
            has_reason = gives_check || pawn_push_to_seventh(m, mover);
            if (has_reason || single_reply) child_depth++;
        }

        bool child_tree = picker.from_tree;
        int score;
        if (legal >= REDUCTION_MIN_LEGAL && !has_reason && child_depth > 0) {
            // Late-move reduction, with a full-depth search when it beats alpha
            bool saved = w.in_reduced_search;
            w.in_reduced_search = true;
            score = -search_zw(w, -alpha - 1, -alpha, child_depth - 1, gives_check, false, child_tree);
            w.in_reduced_search = saved;
            if (score > alpha) score = -search_zw(w, -beta, -alpha, child_depth, gives_check, false, child_tree);
        } else {
            score = -search_zw(w, -beta, -alpha, child_depth, gives_check, false, child_tree);
        }
        unmake_move(pos, m);
        if (w.time_up) return 0;

        if (score > alpha) {
            // Cut-off
            best = m;
            alpha = score;
            if (move_to(m) != last_destination) w.killer[pos.ply] = m;
            history_credit(w, pos.side, m, score, beta);
            break;
        }
    }

    if (legal == 0) return in_check_now ? pos.ply - SCORE_MATE : 0;
    if (pos.ply > 0) tt_store(*w.table, pos, alpha, beta, depth, best);
    return alpha;
}

// Most calls at the horizon go on to quiescence: the depth adjustment comes
// first, in a function small enough to take no registers of the node's own.
int search_zw(Worker &w, int alpha, int beta, int depth, bool in_check_now, bool null_child, bool on_tree) {
    depth = search_node_depth(w, depth, in_check_now);
    if (depth <= 0) return quiesce(w, alpha, beta);
    return zw_node(w, alpha, beta, depth, in_check_now, null_child, on_tree);
}
