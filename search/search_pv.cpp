// The principal-variation search: fail-hard alpha-beta on an open window.
// Every move is tried with a zero window first and searched again with the
// open window only when it beats alpha. Keeps the principal variation, the
// RootTree and the thinking output up to date.
#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

constexpr int PV_COPY_LIMIT = MAX_SEARCH_PLY;   // the line never reaches past this index
constexpr int PV_TREE_WALK_MAX = 80;
constexpr int64_t CURRENT_MOVE_AFTER = 100;   // centiseconds before the root's moves are shown

// Brings m to the front of the RootTree list of the current path, creating it there if needed.
static void root_tree_credit(Worker &w, Move m) {
    const Position &pos = w.pos;
    RootTreeLink list = root_tree_find_list(w.root_tree, &pos.line[pos.game_ply + 1], pos.ply);
    if (!list) return;
    RootTreeLink link = root_tree_find_in_list(list, m);
    if (link) root_tree_move_to_front(link, list);
    else root_tree_insert_front(list, root_tree_new_node(w.root_tree, m));
}

// A node that searches moves: its depth, as search_pv adjusted it, is at least 1.
OUT_OF_LINE static int pv_node(Worker &w, int alpha, int beta, int depth, bool in_check_now, Move *line, bool on_tree) {
    Position &pos = w.pos;
    MoveStack &move_stack = w.move_stack;
    if (poll_clock(w)) return 0;
    if (pos.ply > MAX_SEARCH_PLY) return evaluate(pos, w.eval, alpha, beta);

    // Draw by rule and learned scores
    if (pos.ply > 0) {
        if (is_draw_by_rule(pos)) return 0;
        int learned;
        if (search_learned_score(w, depth, alpha, beta, &learned)) return learned;
    }
    int last_destination = move_to(last_move(pos));

    // Transposition table: only its move, for ordering
    MovePicker picker = {};
    picker.on_tree = on_tree;
    int tt_score;
    tt_probe(*w.table, pos, alpha, beta, depth, &tt_score, &picker.hash_move);

    // Move list; the root's is the ordered list that think prepared
    bool single_reply = false;
    if (pos.ply > 0) {
        int settled;
        if (search_generate_list(w, in_check_now, &single_reply, &settled)) return settled;
    } else if (move_stack.list_start[1] == move_stack.list_start[0]) {
        return 0;
    }

    Move best = 0;
    int legal = 0;
    Move child_line[MAX_PLY];
    Move m;
    while (pick_next_move(w, &picker, &m)) {
        if (pos.ply == 0 && w.root_excluded_count > 0 && root_move_excluded(w, m)) continue;
        if (!make_move_if_legal(pos, m)) continue;
        int mover = pos.opponent;
        legal++;
        if (pos.ply == 1 && w.limits.output == THINKING_UCI && w.clock_now - w.clock_start >= CURRENT_MOVE_AFTER)
            print_current_move_uci(w, m, legal);
        bool gives_check = in_check(pos);

        // Extension
        int child_depth = depth - 1;
        if (pos.ply > 2 && (gives_check || pawn_push_to_seventh(m, mover) || single_reply)) child_depth++;

        // Zero window first; the open window only for a move that beats alpha.
        // The first tree move on the full window and a child at the horizon
        // take the open window at once.
        bool child_tree = picker.from_tree;
        bool open_first = picker.from_tree && legal == 1 && alpha == -SCORE_INFINITE && beta == SCORE_INFINITE;
        child_line[pos.ply] = 0;
        int score = 0;
        bool open_window = open_first || child_depth <= 0;
        if (!open_window) {
            score = -search_zw(w, -alpha - 1, -alpha, child_depth, gives_check, false, child_tree);
            if (score > alpha) {
                child_line[pos.ply] = 0;
                open_window = true;
            }
        }
        if (open_window) score = -search_pv(w, -beta, -alpha, child_depth, gives_check, child_line, child_tree);
        unmake_move(pos, m);
        if (w.time_up) return 0;

        if (score <= alpha) continue;
        // New best move
        best = m;
        alpha = score;
        if (move_to(m) != last_destination) w.killer[pos.ply] = m;
        history_credit(w, pos.side, m, score, beta);
        if (pos.ply == 0) report_root_move(w, score, beta, m, depth, child_line);
        if (alpha < beta) {
            line[pos.ply] = m;
            int i = pos.ply + 1;
            for (; i < PV_COPY_LIMIT && child_line[i] != 0; i++) line[i] = child_line[i];
            line[i] = 0;
            w.principal_move[pos.ply] = m;
        }
        // RootTree along the searched path
        if (on_tree && !w.in_null_move && !w.in_reduced_search) {
            root_tree_credit(w, m);
            if (pos.ply == 0 && beta > alpha) root_tree_follow_line(w.root_tree, line, PV_TREE_WALK_MAX);
        }
        if (alpha >= beta) break;
    }

    if (legal == 0) return in_check_now ? pos.ply - SCORE_MATE : 0;
    if (pos.ply > 0) tt_store(*w.table, pos, alpha, beta, depth, best);
    return alpha;
}

// As search_zw: the depth adjustment first, the node's frame only when there
// is a move to search.
int search_pv(Worker &w, int alpha, int beta, int depth, bool in_check_now, Move *line, bool on_tree) {
    depth = search_node_depth(w, depth, in_check_now);
    if (depth <= 0) return quiesce(w, alpha, beta);
    return pv_node(w, alpha, beta, depth, in_check_now, line, on_tree);
}
