// The root of the search: prepares the worker, orders the root moves
// statically, seeds the RootTree, sometimes plays from the book, and
// otherwise deepens the principal-variation search iteration by iteration.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "search/search_internal.h"

constexpr int FIRST_ITERATION_DEPTH = 2;
constexpr int MATED_STOP_MIN_DEPTH = 7;    // being mated ends the deepening only from here on
constexpr int STABLE_SCORE_MARGIN = 80;
constexpr int BOOK_DRAW_RANGE = 20;
constexpr int BOOK_PLY_CAP = 15;

Worker *worker_create() {
    // Zeroed: no search has run in it, its evaluation cache comes with the
    // first prepare_evaluation.
    Worker *w = static_cast<Worker *>(calloc(1, sizeof(Worker)));
    ensure(w != nullptr);
    eval_cache_allocate(w->eval);
    return w;
}

void worker_destroy(Worker *w) {
    if (!w) return;
    free(w->eval.cache);
    free(w);
}

Worker &engine_worker() {
    static Worker *worker = worker_create();
    return *worker;
}

uint64_t worker_nodes(const Worker &w) { return w.nodes; }

int64_t worker_elapsed(const Worker &w) { return w.clock_now - w.clock_start; }

static void exchange_root_entries(Worker &w, int a, int b) {
    RootMoveRecord record = w.root_moves[a];
    w.root_moves[a] = w.root_moves[b];
    w.root_moves[b] = record;
    move_stack_exchange(w.move_stack, a, b);
}

// Scores every root move statically and fills its record; returns the count.
static int score_root_moves(Worker &w) {
    Position &pos = w.pos;
    memset(w.root_moves, 0, sizeof w.root_moves);
    generate_moves(pos, w.move_stack);
    int n = w.move_stack.list_start[1] - w.move_stack.list_start[0];
    for (int i = 0; i < n; i++) {
        Move m = w.move_stack.moves[i];
        RootMoveRecord &record = w.root_moves[i];
        record.move = m;
        make_move(pos, m);
        record.bound = TT_BOUND_EXACT;
        record.depth = 0;
        record.score = -evaluate(pos, w.eval, -SCORE_INFINITE, SCORE_INFINITE);
        unmake_move(pos, m);
    }
    return n;
}

// Orders the records (and the root list with them) by depth, then score, the
// earliest of equals first, and seeds the RootTree's root list in that order:
// each node goes in front, so the statically best move ends up last.
static void order_root_moves(Worker &w, int n) {
    const RootMoveRecord *records = w.root_moves;
    for (int j = 0; j < n; j++) {
        int k = j;
        for (int i = j + 1; i < n; i++)
            if (records[i].depth > records[k].depth ||
                (records[i].depth == records[k].depth && records[i].score > records[k].score))
                k = i;
        if (k != j) exchange_root_entries(w, j, k);
        root_tree_insert_front(&w.root_tree.root_list, root_tree_new_node(w.root_tree, records[j].move));
    }
}

static void iterative_deepening(Worker &w) {
    if (poll_clock(w)) return;
    int prev = 0;
    for (int d = FIRST_ITERATION_DEPTH;;) {
        w.iteration_depth = d;
        int s = search_pv(w, -SCORE_INFINITE, SCORE_INFINITE, d, in_check(w.pos), w.root_line, true);
        if (s > SCORE_MATE_BOUND) return;
        if (s < -SCORE_MATE_BOUND && d >= MATED_STOP_MIN_DEPTH) return;
        int64_t e2 = 2 * (w.clock_now - w.clock_start);
        if (e2 > w.search_budget) return;
        int change = prev - s;
        if (d > FIRST_ITERATION_DEPTH && change < STABLE_SCORE_MARGIN && change > -STABLE_SCORE_MARGIN &&
            e2 > time_budget)
            return;
        prev = s;
        d++;
        if (d > w.limits.depth) return;
        if (poll_clock(w)) return;
    }
}

void worker_start(Worker &w, const Position &game, const SearchLimits &limits) {
    w.pos = game;
    w.limits = limits;
    w.search_budget = time_search_budget(game.game_ply);
    w.time_hard_limit = think_time_hard_limit(game.game_ply);
    start_clock(w);
    prepare_evaluation(w.pos, w.eval);
    memset(w.history, 0, sizeof w.history);
    memset(w.killer, 0, sizeof w.killer);
    memset(w.principal_move, 0, sizeof w.principal_move);
    w.in_null_move = false;
    w.in_reduced_search = false;
}

bool think(Worker &w, Position &game, const SearchLimits &requested, RootMoveRecord *result) {
    // A strength level narrows the limits and chooses the move at the end.
    bool limited = requested.strength_elo > 0;
    StrengthLevel level = limited ? strength_level(requested.strength_elo) : StrengthLevel{};
    const SearchLimits limits = limited ? strength_limits(requested, level) : requested;
    worker_start(w, game, limits);
    platform_srand(calendar_seconds());
    tt_clear();

    int n = score_root_moves(w);
    if (n == 0) return false;
    root_tree_clear(w.root_tree);
    order_root_moves(w, n);

    // Book
    int r = platform_rand() % BOOK_DRAW_RANGE;
    int book_ply = game.game_ply < BOOK_PLY_CAP ? game.game_ply : BOOK_PLY_CAP;
    if (limits.book && book_ply < r) {
        Move m = book_choose_move(w.pos, w.move_stack, 0, n - 1);
        if (m) {
            memset(result, 0, sizeof *result);
            result->move = m;
            return true;
        }
    }

    w.root_side = w.pos.side;
    w.null_move_allowed = w.pos.piece_count[WHITE][QUEEN] > 0 && w.pos.piece_count[BLACK][QUEEN] > 0;
    memset(w.root_line, 0, sizeof w.root_line);
    iterative_deepening(w);

    // The move played heads the root list; the caller reads only the move, but
    // the chosen move's record comes along for reports.
    Move chosen = w.root_tree.root_list->move;
    memset(result, 0, sizeof *result);
    int best = -1;
    for (int i = 0; i < n; i++)
        if (w.root_moves[i].move == chosen) best = i;
    if (best >= 0 && limited) best = strength_choose(w.root_moves, n, best, level, game.hash);
    if (best >= 0) {
        *result = w.root_moves[best];
        chosen = result->move;
    }
    result->move = chosen;

    if (limits.learning) {
        // Deliberately record 0, not the chosen move's record: the move with
        // the best static score, with what the search last reported for it.
        // It is the played move's record only when the search kept that move.
        // The learned scores and the game learning read from them are defined
        // on this value, so "fixing" it changes the learn file and later play.
        learning_store(game, w.root_moves[0].score, w.root_moves[0].depth);
        learn_from_game(game);
    }
    return true;
}
