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
constexpr int LINE_TREE_WALK_MAX = 80;     // moves of a line brought to the RootTree's fronts, as the root search does

Worker *worker_create() {
    // Zeroed: no search has run in it, its evaluation cache comes with the
    // first prepare_evaluation; it searches with the engine's table.
    Worker *w = static_cast<Worker *>(calloc(1, sizeof(Worker)));
    ensure(w != nullptr);
    eval_cache_allocate(w->eval);
    w->table = &engine_table;
    return w;
}

void worker_destroy(Worker *w) {
    if (!w) return;
    worker_set_threads(*w, 1);
    free(w->eval.cache);
    free(w);
}

uint64_t worker_nodes(const Worker &w) { return w.nodes + w.helper_nodes_done; }

int64_t worker_elapsed(const Worker &w) { return w.clock_now - w.clock_start; }

int worker_lines(const Worker &w, const RootMoveRecord **lines) {
    *lines = w.lines;
    return w.line_count;
}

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

// Keeps only the root moves that the limits name (all when they name none of
// them), in their order; returns the count left.
static int keep_search_moves(Worker &w, int n) {
    const SearchLimits &limits = w.limits;
    int kept = 0;
    for (int i = 0; i < n; i++) {
        bool named = false;
        for (int j = 0; j < limits.search_move_count && !named; j++) named = limits.search_moves[j] == w.root_moves[i].move;
        if (named) exchange_root_entries(w, kept++, i);
    }
    if (kept == 0) return n;
    w.move_stack.list_start[1] = w.move_stack.list_start[0] + kept;
    return kept;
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

// Whether the running root search leaves m out: the move of a line found
// before it in this iteration.
bool root_move_excluded(const Worker &w, Move m) {
    for (int i = 0; i < w.root_excluded_count; i++)
        if (w.root_excluded[i] == m) return true;
    return false;
}

static const RootMoveRecord *root_record(const Worker &w, Move m) {
    int n = w.move_stack.list_start[1] - w.move_stack.list_start[0];
    for (int i = 0; i < n; i++)
        if (w.root_moves[i].move == m) return &w.root_moves[i];
    return nullptr;
}

static void print_lines_uci(const Worker &w, const RootMoveRecord *lines, int count) {
    if (w.limits.show_best_line_only) count = 1;
    bool ranked = w.limits.multi_pv > 1 && !w.limits.show_best_line_only;
    for (int k = 0; k < count; k++) print_root_record_uci(w, lines[k], ranked ? k + 1 : 0);
}

// The first iteration's depth: 2, or with completed iterations as few as
// the depth limit asks (at least 1).
static int first_iteration_depth(const SearchLimits &limits) {
    if (!limits.completed_iterations || limits.depth >= FIRST_ITERATION_DEPTH) return FIRST_ITERATION_DEPTH;
    return limits.depth > 1 ? limits.depth : 1;
}

// The move of the deepest completed iteration; with none completed, the best
// root move searched so far (the records of the others keep depth 0), or
// else the first of the static order. The first iteration starts with the
// moves the static order puts last, so its completed part may hold only
// poor ones: the statically best move, not searched yet, stands in when its
// static score is above the searched best's score.
static Move completed_iteration_move(const Worker &w, int n) {
    if (w.line_count > 0) return w.lines[0].move;
    const RootMoveRecord &static_best = w.root_moves[0];
    const RootMoveRecord *best = &static_best;
    for (int i = 0; i < n; i++) {
        const RootMoveRecord &r = w.root_moves[i];
        if (r.depth > 0 && (best->depth == 0 || r.score > best->score)) best = &r;
    }
    if (static_best.depth == 0 && static_best.score > best->score) return static_best.move;
    return best->move;
}

// The lines after the first of iteration d, each a root search of its own on
// the full window without the moves of the lines before it. Returns false
// when the search ran out of time before the last; the RootTree's root list
// then has the first line's move in front again, as the iteration's first
// search left it, and after the last the lines stand in front in their order.
static bool search_further_lines(Worker &w, int d, int count, RootMoveRecord *lines) {
    if (count <= 1) return true;   // the search of a game: its RootTree as the root search left it
    Move line[MAX_PLY];
    for (int k = 1; k < count; k++) {
        w.root_excluded[k - 1] = lines[k - 1].move;
        w.root_excluded_count = k;
        memset(line, 0, sizeof line);
        search_pv(w, -SCORE_INFINITE, SCORE_INFINITE, d, in_check(w.pos), line, true);
        w.root_excluded_count = 0;
        const RootMoveRecord *record = w.time_up ? nullptr : root_record(w, line[0]);
        if (!record) {
            root_tree_follow_line(w.root_tree, lines[0].pv, LINE_TREE_WALK_MAX);
            return false;
        }
        lines[k] = *record;
    }
    for (int k = count - 1; k >= 0; k--) root_tree_follow_line(w.root_tree, lines[k].pv, LINE_TREE_WALK_MAX);
    return true;
}

// The UCI rules between iterations: the planned time, scaled up when the
// best move changed in the last iterations (each change counts, halved at
// every iteration after it) and when the score dropped since the iteration
// before, down when it rose, the product at most COURSE_SCALE_MAX; no
// iteration is started past COURSE_START_SHARE of the scaled plan, as the
// next would take about as long as all before it.
struct SearchCourse {
    Move best;
    double changes;
    int score;
};
constexpr double COURSE_CHANGES_MAX = 1.5;
constexpr double COURSE_DROP_SCALE = 600.0;   // thousandths of a pawn that add the whole plan again
constexpr double COURSE_FALLING_MIN = 0.6, COURSE_FALLING_MAX = 1.75;
constexpr double COURSE_SCALE_MAX = 2.5;
constexpr double COURSE_START_SHARE = 0.6;

static bool course_says_stop(Worker &w, SearchCourse &course, int d, int s) {
    Move best = w.root_line[0];
    course.changes /= 2;
    if (d > FIRST_ITERATION_DEPTH && best != course.best) course.changes += 1;
    if (course.changes > COURSE_CHANGES_MAX) course.changes = COURSE_CHANGES_MAX;
    course.best = best;
    double falling = d > FIRST_ITERATION_DEPTH ? 1.0 + double(course.score - s) / COURSE_DROP_SCALE : 1.0;
    if (falling < COURSE_FALLING_MIN) falling = COURSE_FALLING_MIN;
    if (falling > COURSE_FALLING_MAX) falling = COURSE_FALLING_MAX;
    course.score = s;
    double scale = (1.0 + course.changes) * falling;
    if (scale > COURSE_SCALE_MAX) scale = COURSE_SCALE_MAX;
    return double(search_elapsed(w)) > COURSE_START_SHARE * double(w.time_optimum) * scale;
}

static void iterative_deepening(Worker &w) {
    if (poll_clock(w)) return;
    int n = w.move_stack.list_start[1] - w.move_stack.list_start[0];
    int line_count = w.limits.multi_pv < 1 ? 1 : w.limits.multi_pv;
    if (line_count > MULTI_PV_MAX) line_count = MULTI_PV_MAX;
    if (line_count > n) line_count = n;
    RootMoveRecord lines[MULTI_PV_MAX];
    SearchCourse course = {0, 0.0, 0};
    int prev = 0;
    for (int d = first_iteration_depth(w.limits);;) {
        w.iteration_depth = d;
        int s = search_pv(w, -SCORE_INFINITE, SCORE_INFINITE, d, in_check(w.pos), w.root_line, true);
        // A completed iteration: its further lines, then all of them are the worker's.
        const RootMoveRecord *best = w.time_up ? nullptr : root_record(w, w.root_line[0]);
        if (best) {
            lines[0] = *best;
            if (search_further_lines(w, d, line_count, lines)) {
                memcpy(w.lines, lines, sizeof lines[0] * size_t(line_count));
                w.line_count = line_count;
                if (w.limits.output == THINKING_UCI) print_lines_uci(w, w.lines, w.line_count);
            }
        }
        const SearchLimits &limits = w.limits;
        if (limits.mate_in > 0) {
            if (!w.time_up && s > SCORE_MATE_BOUND && SCORE_MATE - s <= 2 * limits.mate_in - 1) return;
        } else if (limits.stop_at_mate) {
            if (s > SCORE_MATE_BOUND) return;
            if (s < -SCORE_MATE_BOUND && d >= MATED_STOP_MIN_DEPTH) return;
        }
        int64_t e2 = 2 * search_elapsed(w);
        if (!limits.spend_whole_time && w.time_optimum >= 0) {
            if (course_says_stop(w, course, d, s)) return;
        } else if (!limits.spend_whole_time) {
            if (e2 > w.search_budget) return;
            int change = prev - s;
            if (d > FIRST_ITERATION_DEPTH && change < STABLE_SCORE_MARGIN && change > -STABLE_SCORE_MARGIN &&
                e2 > w.stable_budget)
                return;
        }
        prev = s;
        d++;
        if (d > w.limits.depth) return;
        if (poll_clock(w)) return;
    }
}

// A helper's staggered depths: helper h skips, in blocks of size(h)
// iterations shifted by phase(h), every second block. Over 20 helpers the
// blocks are 1, 1, then four of 2, six of 3 and eight of 4 iterations, each
// size with every phase, so that at any moment the helpers spread over the
// depths around the main worker's instead of all repeating its iteration.
constexpr int STAGGER_PATTERNS = 20;
constexpr int stagger_size[STAGGER_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int stagger_phase[STAGGER_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

static bool helper_skips_depth(int helper_number, int depth) {
    int k = (helper_number - 1) % STAGGER_PATTERNS;
    return ((depth + stagger_phase[k]) / stagger_size[k]) % 2 != 0;
}

// A helper deepens without the time rules, to the deepest iteration, until
// its stop signal or a mate found; its results stay in the table.
static void helper_deepening(Worker &h) {
    for (int d = FIRST_ITERATION_DEPTH; d <= MAX_ITERATION_DEPTH; d++) {
        if (d > FIRST_ITERATION_DEPTH && helper_skips_depth(h.helper_number, d)) continue;
        h.iteration_depth = d;
        int s = search_pv(h, -SCORE_INFINITE, SCORE_INFINITE, d, in_check(h.pos), h.root_line, true);
        if (h.time_up) return;
        if (s > SCORE_MATE_BOUND || (s < -SCORE_MATE_BOUND && d >= MATED_STOP_MIN_DEPTH)) return;
    }
}

void helper_search(Worker &h, const HelperRoot &root) {
    SearchLimits limits = root.limits;
    limits.depth = MAX_ITERATION_DEPTH;
    limits.nodes = NODE_LIMIT_NONE;
    limits.output = THINKING_OFF;
    worker_start(h, root.pos, limits);
    h.table = root.table;
    h.search_budget = UNLIMITED_TIME;
    h.time_hard_limit = -1;
    // The main worker's root list and records, in its order.
    int n = root.move_count;
    MoveStack &lists = h.move_stack;
    lists.list_start[0] = 0;
    lists.list_start[1] = n;
    memset(h.root_moves, 0, sizeof h.root_moves);
    root_tree_clear(h.root_tree);
    for (int i = 0; i < n; i++) {
        h.root_moves[i] = root.root_moves[i];
        lists.moves[i] = root.root_moves[i].move;
        root_tree_insert_front(&h.root_tree.root_list, root_tree_new_node(h.root_tree, lists.moves[i]));
    }
    h.root_side = h.pos.side;
    h.null_move_allowed = h.pos.piece_count[WHITE][QUEEN] > 0 && h.pos.piece_count[BLACK][QUEEN] > 0;
    memset(h.root_line, 0, sizeof h.root_line);
    helper_deepening(h);
}

void worker_start(Worker &w, const Position &game, const SearchLimits &limits) {
    w.pos = game;
    w.limits = limits;
    ClockBounds bounds = clock_bounds(limits.clock, game);
    w.search_budget = bounds.budget;
    w.time_hard_limit = bounds.hard_limit;
    w.stable_budget = bounds.stable_budget;
    w.time_optimum = bounds.optimum;
    w.nodes_per_ms = limits.clock.nodes_per_ms;
    w.pondering = limits.ponder;
    w.ponder_hit = false;
    if (w.pondering) {
        w.ponder_budget = w.search_budget;
        w.ponder_hard_limit = w.time_hard_limit;
        w.ponder_stable_budget = w.stable_budget;
        w.ponder_optimum = w.time_optimum;
        w.search_budget = UNLIMITED_TIME;
        w.time_hard_limit = -1;
        w.stable_budget = UNLIMITED_TIME;
        w.time_optimum = -1;
    }
    start_clock(w);
    prepare_evaluation(w.pos, w.eval);
    memset(w.history, 0, sizeof w.history);
    memset(w.killer, 0, sizeof w.killer);
    memset(w.principal_move, 0, sizeof w.principal_move);
    w.in_null_move = false;
    w.in_reduced_search = false;
    w.root_excluded_count = 0;
    w.line_count = 0;
    w.seldepth = 0;
    w.helpers_searching = 0;
    w.helper_nodes_done = 0;
}

bool think(Worker &w, Position &game, const SearchLimits &requested, RootMoveRecord *result) {
    // A strength level narrows the limits and chooses the move at the end.
    bool limited = requested.strength_elo > 0;
    StrengthLevel level = limited ? strength_level(requested.strength_elo) : StrengthLevel{};
    const SearchLimits limits = limited ? strength_limits(requested, level) : requested;
    worker_start(w, game, limits);
    w.random_state = calendar_seconds();
    tt_new_search(*w.table);

    int n = score_root_moves(w);
    if (n == 0) return false;
    if (limits.search_move_count > 0) n = keep_search_moves(w, n);
    root_tree_clear(w.root_tree);
    order_root_moves(w, n);

    // Book
    int r = random_next(w.random_state) % BOOK_DRAW_RANGE;
    int book_ply = game.game_ply < BOOK_PLY_CAP ? game.game_ply : BOOK_PLY_CAP;
    if (limits.book && book_ply < r) {
        Move m = book_choose_move(w.pos, w.move_stack, 0, n - 1, w.random_state);
        if (m) {
            memset(result, 0, sizeof *result);
            result->move = m;
            return true;
        }
    }

    w.root_side = w.pos.side;
    w.null_move_allowed = w.pos.piece_count[WHITE][QUEEN] > 0 && w.pos.piece_count[BLACK][QUEEN] > 0;
    memset(w.root_line, 0, sizeof w.root_line);
    // With helpers: they search the same root at once, and stop when the
    // main worker's own search ends. A strength level plays with the main
    // search alone: helpers would make it stronger than its level.
    int helpers = limits.strength_elo > 0 ? 0 : limits.threads - 1;
    if (helpers > 0 && w.helpers) helpers_start(w, helpers);
    iterative_deepening(w);
    if (w.helpers_searching) helpers_stop(w);

    // The move played heads the root list; the caller reads only the move, but
    // the chosen move's record comes along for reports.
    Move chosen = limits.completed_iterations ? completed_iteration_move(w, n) : w.root_tree.root_list->move;
    memset(result, 0, sizeof *result);
    for (int i = 0; i < n; i++)
        if (w.root_moves[i].move == chosen) *result = w.root_moves[i];
    // A level may play another of the lines of its last completed iteration.
    int line = limited ? strength_choose(w.lines, w.line_count, level, game.hash) : 0;
    if (line > 0) {
        *result = w.lines[line];
        chosen = result->move;
    }
    result->move = chosen;
    // The line played is the last one shown: a level's other line, or the
    // first iteration's completed part when no iteration completed.
    bool shown = w.line_count > 0 && w.lines[0].move == chosen;
    if (limits.output == THINKING_UCI && limits.completed_iterations && result->depth > 0 && !shown)
        print_root_record_uci(w, *result, 0);

    // A ponder search learns only once its move was played (also when the
    // hit came after the last clock reading).
    if (limits.learning && (!limits.ponder || w.ponder_hit || search_ponder_hit_requested(w))) {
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
