// Staged move ordering: RootTree moves of the current path, then captures,
// promotions, the table move and the two killer-type moves best first, then
// quiet moves with history credit best first, then the rest in list order.
// Each stage scores its moves only when it is reached.
#include "movegen/movegen.h"
#include "search/search_internal.h"

constexpr int EN_PASSANT_SCORE = 2000;
constexpr int HASH_MOVE_BONUS = 20000;
constexpr int KILLER_BONUS = 1990;
constexpr int PRINCIPAL_MOVE_BONUS = 990;
constexpr int GOOD_RUN_SORT_MIN = 31;      // longer good-move runs are sorted whole
constexpr int HISTORY_RUN_SORT_MIN = 26;   // as are long history runs at their midpoint

// Moves the entry at i to the end of the front run and gives it its score.
static inline void gather_entry(MoveStack &move_stack, int i, int *run_end, int32_t score) {
    Move m = move_stack.moves[i];
    move_stack.moves[i] = move_stack.moves[*run_end];
    move_stack.moves[*run_end] = m;
    move_stack.scores[*run_end] = score;
    (*run_end)++;
}

void sort_by_score(MoveStack &move_stack, int lo, int hi) {
    const int32_t *score = move_stack.scores;
    while (lo < hi) {
        int32_t pivot = score[(lo + hi) / 2];
        int i = lo, j = hi;
        do {
            while (score[i] > pivot) i++;
            while (pivot > score[j]) j--;
            if (i <= j) {
                move_stack_exchange(move_stack, i, j);
                i++;
                j--;
            }
        } while (i < j);
        sort_by_score(move_stack, lo, j);
        lo = i;
    }
}

void history_credit(Worker &w, int colour, Move m, int score, int beta) {
    int32_t *entry = &w.history[colour][move_placed(m)][move_to(m)];
    int32_t credit = (score < beta ? 2 : 1) + (score > SCORE_MATE_BOUND ? 4 : 0);
    *entry = *entry + credit > HISTORY_MAX ? HISTORY_MAX : *entry + credit;
}

// Capture and promotion value of m, as the good-move stage orders them: an
// en passant capture (never a promotion) has a fixed value of its own.
static inline int32_t good_move_value(const Position &pos, Move m, int last_destination) {
    return move_is_en_passant(m) ? EN_PASSANT_SCORE : capture_value(pos, m, last_destination);
}

static void score_good_moves(Worker &w, MovePicker *p) {
    MoveStack &move_stack = w.move_stack;
    p->killer_move = w.killer[w.pos.ply];
    p->pv_move = w.principal_move[w.pos.ply];
    int last_destination = move_to(last_move(w.pos));
    int run_end = p->cursor;
    for (int i = p->cursor; i < p->segment_end; i++) {
        Move m = move_stack.moves[i];
        // Most moves are quiet and none of the three: their value is 0.
        if (!(m & (MOVE_CAPTURE | MOVE_PROMOTION)) && m != p->hash_move && m != p->killer_move && m != p->pv_move)
            continue;
        int32_t v = good_move_value(w.pos, m, last_destination);
        if (m == p->hash_move) v += HASH_MOVE_BONUS;
        if (m == p->killer_move) v += KILLER_BONUS;
        if (m == p->pv_move) v += PRINCIPAL_MOVE_BONUS;
        if (v > 0) gather_entry(move_stack, i, &run_end, v);
    }
    p->sorted = false;
    if (run_end - p->cursor >= GOOD_RUN_SORT_MIN) {
        sort_by_score(move_stack, p->cursor, run_end - 1);
        p->sorted = true;
    }
    p->segment_end = run_end;
}

static void score_history_moves(Worker &w, MovePicker *p) {
    MoveStack &move_stack = w.move_stack;
    const int32_t (*credit)[64] = w.history[w.pos.side];
    int list_end = move_stack.list_start[w.pos.ply + 1];
    int run_end = p->cursor;
    for (int i = p->cursor; i < list_end; i++) {
        Move m = move_stack.moves[i];
        int32_t h = credit[move_placed(m)][move_to(m)];
        if (h > 0) gather_entry(move_stack, i, &run_end, h);
    }
    p->segment_end = run_end;
    p->sorted = false;
    p->midpoint = p->cursor + (run_end - p->cursor) / 2;
}

// Finds the tree node's move among the moves not yet handed out.
static int tree_move_index(const MoveStack &move_stack, const MovePicker *p) {
    Move m = p->tree_node->move;
    for (int i = p->cursor; i < p->segment_end; i++)
        if (move_stack.moves[i] == m) return i;
    return -1;
}

bool pick_staged_move(Worker &w, MovePicker *p, Move *out) {
    MoveStack &move_stack = w.move_stack;
    const int ply = w.pos.ply;
    for (;;) {
        switch (p->stage) {
        case STAGE_START:
            p->cursor = move_stack.list_start[ply];
            p->segment_end = move_stack.list_start[ply + 1];
            p->stage = STAGE_TREE_LOOKUP;
            break;
        case STAGE_TREE_LOOKUP:
            if (p->on_tree && !w.in_null_move && !w.in_reduced_search) {
                RootTreeLink list = root_tree_find_list(w.root_tree, &w.pos.line[w.pos.game_ply + 1], ply);
                if (list && *list) p->tree_node = *list;
            }
            p->stage = STAGE_TREE;
            break;
        case STAGE_TREE: {
            int i = p->tree_node && p->cursor < p->segment_end ? tree_move_index(move_stack, p) : -1;
            if (i < 0) {
                // The first tree move missing from the list ends the stage.
                p->from_tree = false;
                p->stage = STAGE_GOOD_SCORING;
                break;
            }
            p->tree_node = p->tree_node->sibling;
            move_stack_exchange(move_stack, i, p->cursor);
            *out = move_stack.moves[p->cursor++];
            p->from_tree = true;
            return true;
        }
        case STAGE_GOOD_SCORING:
            score_good_moves(w, p);
            p->stage = STAGE_GOOD;
            break;
        case STAGE_GOOD:
            if (p->cursor < p->segment_end) {
                if (!p->sorted) select_best(move_stack, p->cursor, p->segment_end - 1);
                *out = move_stack.moves[p->cursor++];
                return true;
            }
            p->stage = STAGE_HISTORY_SCORING;
            break;
        case STAGE_HISTORY_SCORING:
            score_history_moves(w, p);
            p->stage = STAGE_HISTORY;
            break;
        case STAGE_HISTORY:
            if (p->cursor < p->segment_end) {
                if (p->cursor == p->midpoint && p->segment_end - p->cursor >= HISTORY_RUN_SORT_MIN) {
                    sort_by_score(move_stack, p->cursor, p->segment_end - 1);
                    p->sorted = true;
                } else if (!p->sorted) {
                    select_best(move_stack, p->cursor, p->segment_end - 1);
                }
                *out = move_stack.moves[p->cursor++];
                return true;
            }
            p->segment_end = move_stack.list_start[ply + 1];
            p->stage = STAGE_REST;
            break;
        default:
            if (p->cursor < p->segment_end) {
                *out = move_stack.moves[p->cursor++];
                return true;
            }
            return false;
        }
    }
}
