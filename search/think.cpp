// The root of the search: prepares the search-wide tables, orders the root
// moves statically, seeds the RootTree, sometimes plays from the book, and
// otherwise deepens the principal-variation search iteration by iteration.
#include <cstring>

#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "platform/platform.h"
#include "search/search.h"

int iteration_depth;
int root_side;
int null_move_allowed;
Move root_line[MAX_PLY];
RootMoveRecord root_moves[MAX_PLY_MOVES];
int iteration_depth_limit = MAX_ITERATION_DEPTH;
int book_enabled = 1;
int learning_enabled = 1;

constexpr int FIRST_ITERATION_DEPTH = 2;
constexpr int MATED_STOP_MIN_DEPTH = 7;    // being mated ends the deepening only from here on
constexpr int STABLE_SCORE_MARGIN = 80;
constexpr int BOOK_DRAW_RANGE = 20;
constexpr int BOOK_PLY_CAP = 15;

static void exchange_root_entries(int a, int b) {
    RootMoveRecord record = root_moves[a];
    root_moves[a] = root_moves[b];
    root_moves[b] = record;
    move_stack_exchange(a, b);
}

// Scores every root move statically and fills its record; returns the count.
static int score_root_moves() {
    memset(root_moves, 0, sizeof root_moves);
    generate_moves();
    int n = move_stack.list_start[1] - move_stack.list_start[0];
    for (int i = 0; i < n; i++) {
        Move m = move_stack.moves[i];
        root_moves[i].move = m;
        make_move(m);
        root_moves[i].bound = TT_BOUND_EXACT;
        root_moves[i].depth = 0;
        root_moves[i].score = -evaluate(-SCORE_INFINITE, SCORE_INFINITE);
        unmake_move(m);
    }
    return n;
}

// Orders the records (and the root list with them) by depth, then score, the
// earliest of equals first, and seeds the RootTree's root list in that order:
// each node goes in front, so the statically best move ends up last.
static void order_root_moves(int n) {
    for (int j = 0; j < n; j++) {
        int k = j;
        for (int i = j + 1; i < n; i++)
            if (root_moves[i].depth > root_moves[k].depth ||
                (root_moves[i].depth == root_moves[k].depth && root_moves[i].score > root_moves[k].score))
                k = i;
        if (k != j) exchange_root_entries(j, k);
        root_tree_insert_front(&root_tree->root_list, root_tree_new_node(root_moves[j].move));
    }
}

static void iterative_deepening() {
    if (poll_clock()) return;
    int prev = 0;
    for (int d = FIRST_ITERATION_DEPTH;;) {
        iteration_depth = d;
        int s = search_pv(-SCORE_INFINITE, SCORE_INFINITE, d, in_check(), root_line, 1);
        if (s > SCORE_MATE_BOUND) return;
        if (s < -SCORE_MATE_BOUND && d >= MATED_STOP_MIN_DEPTH) return;
        int64_t e2 = 2 * (clock_now - clock_start);
        if (e2 > search_budget) return;
        int change = prev - s;
        if (d > FIRST_ITERATION_DEPTH && change < STABLE_SCORE_MARGIN && change > -STABLE_SCORE_MARGIN &&
            e2 > time_budget)
            return;
        prev = s;
        d++;
        if (d > iteration_depth_limit) return;
        if (poll_clock()) return;
    }
}

int think(RootMoveRecord *result) {
    search_budget = time_search_budget();
    time_hard_limit = think_time_hard_limit();
    start_clock();
    platform_srand(calendar_seconds());
    prepare_evaluation();
    tt_clear();
    memset(history, 0, sizeof history);
    memset(killer, 0, sizeof killer);
    memset(principal_move, 0, sizeof principal_move);

    int n = score_root_moves();
    if (n == 0) return 0;
    root_tree_allocate();
    root_tree_clear();
    order_root_moves(n);

    // Book
    int r = platform_rand() % BOOK_DRAW_RANGE;
    int book_ply = pos.game_ply < BOOK_PLY_CAP ? pos.game_ply : BOOK_PLY_CAP;
    if (book_enabled && book_ply < r) {
        Move m = book_choose_move(0, n - 1);
        if (m) {
            memset(result, 0, sizeof *result);
            result->move = m;
            return 1;
        }
    }

    root_side = pos.side;
    null_move_allowed = pos.piece_count[WHITE][QUEEN] > 0 && pos.piece_count[BLACK][QUEEN] > 0;
    memset(root_line, 0, sizeof root_line);
    iterative_deepening();

    // The move played heads the root list; the caller reads only the move, but
    // the chosen move's record comes along for reports.
    Move chosen = root_tree->root_list->move;
    memset(result, 0, sizeof *result);
    for (int i = 0; i < n; i++)
        if (root_moves[i].move == chosen) *result = root_moves[i];
    result->move = chosen;

    if (learning_enabled) {
        // Deliberately record 0, not the chosen move's record: the move with
        // the best static score, with what the search last reported for it.
        // It is the played move's record only when the search kept that move.
        // The learned scores and the game learning read from them are defined
        // on this value, so "fixing" it changes the learn file and later play.
        learning_store(root_moves[0].score, root_moves[0].depth);
        learn_from_game();
    }
    return 1;
}
