// The principal-variation search: fail-hard alpha-beta on an open window.
// Every move is tried with a zero window first and searched again with the
// open window only when it beats alpha. Keeps the principal variation, the
// RootTree and the thinking output up to date.
#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

constexpr int PV_COPY_LIMIT = MAX_SEARCH_PLY;   // the line never reaches past this index
constexpr int PV_TREE_WALK_MAX = 80;

// Brings m to the front of the RootTree list of the current path, creating it there if needed.
static void root_tree_credit(Move m) {
    RootTreeLink list = root_tree_find_list(&pos.line[pos.game_ply + 1], ply);
    if (!list) return;
    RootTreeLink link = root_tree_find_in_list(list, m);
    if (link) root_tree_move_to_front(link, list);
    else root_tree_insert_front(list, root_tree_new_node(m));
}

int search_pv(int alpha, int beta, int depth, int in_check_flag, Move *line, int tree_flag) {
    // Depth adjustment
    depth = search_node_depth(depth, in_check_flag);
    if (depth <= 0) return quiesce(alpha, beta);
    if (poll_clock()) return 0;
    if (ply > MAX_SEARCH_PLY) return evaluate(alpha, beta);

    // Draw by rule and learned scores
    if (ply > 0) {
        if (is_draw_by_rule()) return 0;
        int learned;
        if (search_learned_score(depth, alpha, beta, &learned)) return learned;
    }
    int last_destination = move_to(last_move());

    // Transposition table: only its move, for ordering
    MovePicker picker = {};
    picker.tree_flag = tree_flag;
    int tt_score;
    tt_probe(alpha, beta, depth, &tt_score, &picker.hash_move);

    // Move list; the root's is the ordered list that think prepared
    int single_reply = 0;
    if (ply > 0) {
        int settled;
        if (search_generate_list(in_check_flag, &single_reply, &settled)) return settled;
    } else if (move_stack.list_start[1] == move_stack.list_start[0]) {
        return 0;
    }

    Move best = 0;
    int legal = 0;
    Move child_line[MAX_PLY];
    Move m;
    while (pick_next_move(&picker, &m)) {
        if (!make_move_if_legal(m)) continue;
        int mover = pos.opponent;
        legal++;
        int gives_check = in_check();

        // Extension
        int child_depth = depth - 1;
        if (ply > 2 && (gives_check || pawn_push_to_seventh(m, mover) || single_reply)) child_depth++;

        // Zero window first; the open window only for a move that beats alpha
        int child_tree = picker.from_tree;
        child_line[ply] = 0;
        int score;
        if (picker.from_tree && legal == 1 && alpha == -SCORE_INFINITE && beta == SCORE_INFINITE) {
            score = -search_pv(-beta, -alpha, child_depth, gives_check, child_line, child_tree);
        } else if (child_depth > 0) {
            score = -search_zw(-alpha - 1, -alpha, child_depth, gives_check, 0, child_tree);
            if (score > alpha) {
                child_line[ply] = 0;
                score = -search_pv(-beta, -alpha, child_depth, gives_check, child_line, child_tree);
            }
        } else {
            score = -search_pv(-beta, -alpha, child_depth, gives_check, child_line, child_tree);
        }
        unmake_move(m);
        if (time_up) return 0;

        if (score <= alpha) continue;
        // New best move
        best = m;
        alpha = score;
        if (move_to(m) != last_destination) killer[ply] = m;
        history_credit(pos.side, m, score, beta);
        if (ply == 0) report_root_move(score, beta, m, depth, child_line);
        if (alpha < beta) {
            line[ply] = m;
            int i = ply + 1;
            for (; i < PV_COPY_LIMIT && child_line[i] != 0; i++) line[i] = child_line[i];
            line[i] = 0;
            principal_move[ply] = m;
        }
        // RootTree along the searched path
        if (tree_flag && !in_null_move && !in_reduced_search) {
            root_tree_credit(m);
            if (ply == 0 && beta > alpha) root_tree_follow_line(line, PV_TREE_WALK_MAX);
        }
        if (alpha >= beta) break;
    }

    if (legal == 0) return in_check_flag ? ply - SCORE_MATE : 0;
    if (ply > 0) tt_store(alpha, beta, depth, best);
    return alpha;
}
