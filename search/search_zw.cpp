// The zero-window search (beta = alpha + 1): decides only whether a node
// scores above alpha. Cuts from the transposition table, fails high on a large
// static margin near the horizon, tries a null move and reduces late moves.
#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

int in_null_move;
int in_reduced_search;

constexpr int ENGINE_DRAW_SCORE = -8;      // the engine's side to move scores a draw a little below 0
constexpr int STATIC_CUT_MAX_DEPTH = 2;
constexpr int STATIC_CUT_MARGIN = 2000;
constexpr int NULL_MOVE_TEST_MIN_DEPTH = 4;
constexpr int NULL_MOVE_MARGIN = 500;
constexpr int NULL_MOVE_DEPTH_COST = 3;    // the pass itself and a reduction of two
constexpr int REDUCTION_MIN_LEGAL = 4;     // the first three legal moves are never reduced

int search_zw(int alpha, int beta, int depth, int in_check_flag, int null_child, int tree_flag) {
    // Depth adjustment
    depth = search_node_depth(depth, in_check_flag);
    if (depth <= 0) return quiesce(alpha, beta);
    if (poll_clock()) return 0;
    if (ply > MAX_SEARCH_PLY) return evaluate(alpha, beta);

    // Draw by rule and learned scores
    if (ply > 0) {
        if (is_draw_by_rule()) return pos.side == root_side ? ENGINE_DRAW_SCORE : 0;
        int learned;
        if (search_learned_score(depth, alpha, beta, &learned)) return learned;
    }

    // Transposition table cut-off
    MovePicker picker = {};
    picker.tree_flag = tree_flag;
    int tt_score;
    if (tt_probe(alpha, beta, depth, &tt_score, &picker.hash_move)) return tt_score;
    int last_destination = move_to(last_move());

    // Static fail-high near the horizon
    if (depth <= STATIC_CUT_MAX_DEPTH && !in_check_flag && ply > 0 && !null_child &&
        evaluate(beta + STATIC_CUT_MARGIN - 1, beta + STATIC_CUT_MARGIN + 1) > beta + STATIC_CUT_MARGIN)
        return beta;

    // Null move
    if (null_move_allowed && !null_child && !in_check_flag && ply > 0 &&
        (depth < NULL_MOVE_TEST_MIN_DEPTH ||
         evaluate(beta + NULL_MOVE_MARGIN - 1, beta + NULL_MOVE_MARGIN + 1) >= beta + NULL_MOVE_MARGIN)) {
        int saved = in_null_move;
        in_null_move = 1;
        move_stack.list_start[ply + 1] = move_stack.list_start[ply];
        make_move(0);
        int score = -search_zw(-beta, -beta + 1, depth - NULL_MOVE_DEPTH_COST, 0, 1, 0);
        unmake_move(0);
        in_null_move = saved;
        if (score >= beta) return beta;
    }

    // Move list
    int single_reply, settled;
    if (search_generate_list(in_check_flag, &single_reply, &settled)) return settled;

    Move best = 0;
    int legal = 0;
    Move m;
    while (pick_next_move(&picker, &m)) {
        if (!make_move_if_legal(m)) continue;
        int mover = pos.opponent;
        legal++;
        int gives_check = in_check();

        // Extension, and whether the move may be reduced
        int child_depth = depth - 1;
        int has_reason = 0;
        if (ply > 2) {
            has_reason = gives_check || pawn_push_to_seventh(m, mover);
            if (has_reason || single_reply) child_depth++;
        }

        int child_tree = picker.from_tree;
        int score;
        if (legal >= REDUCTION_MIN_LEGAL && !has_reason && child_depth > 0) {
            // Late-move reduction, with a full-depth search when it beats alpha
            int saved = in_reduced_search;
            in_reduced_search = 1;
            score = -search_zw(-alpha - 1, -alpha, child_depth - 1, gives_check, 0, child_tree);
            in_reduced_search = saved;
            if (score > alpha) score = -search_zw(-beta, -alpha, child_depth, gives_check, 0, child_tree);
        } else {
            score = -search_zw(-beta, -alpha, child_depth, gives_check, 0, child_tree);
        }
        unmake_move(m);
        if (time_up) return 0;

        if (score > alpha) {
            // Cut-off
            best = m;
            alpha = score;
            if (move_to(m) != last_destination) killer[ply] = m;
            history_credit(pos.side, m, score, beta);
            break;
        }
    }

    if (legal == 0) return in_check_flag ? ply - SCORE_MATE : 0;
    if (ply > 0) tt_store(alpha, beta, depth, best);
    return alpha;
}
