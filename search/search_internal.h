// The search's inside, for search/ and the tests only: the Worker, the two
// alpha-beta searches and quiescence, move ordering, the RootTree, the clock,
// the game's time-control state and the transposition table.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"

// root_tree.cpp: the good lines of the current search as move-to-front lists
constexpr int ROOT_TREE_NODES = 10000;

struct RootTreeNode {
    Move move;
    RootTreeNode *sibling;
    RootTreeNode *children;
};

struct RootTree {
    RootTreeNode nodes[ROOT_TREE_NODES];
    int node_count;
    RootTreeNode *root_list;
};

// A list is named by the link that holds its first node; a link is the
// address of such a field (root_list, a node's children or sibling).
typedef RootTreeNode **RootTreeLink;

void root_tree_clear(RootTree &tree);
RootTreeNode *root_tree_new_node(RootTree &tree, Move m);
RootTreeLink root_tree_find_list(RootTree &tree, const Move *path, int count);
RootTreeLink root_tree_find_in_list(RootTreeLink list, Move m);
void root_tree_insert_front(RootTreeLink list, RootTreeNode *node);
void root_tree_move_to_front(RootTreeLink link, RootTreeLink list);
// Walks line (ended by 0, at most max_moves moves) down from the root list,
// bringing each move to the front of its list or creating it there; stops at
// the first move that gets no node because the pool is full.
void root_tree_follow_line(RootTree &tree, const Move *line, int max_moves);

constexpr int32_t HISTORY_MAX = 1000000;

struct HelperPool;   // threads.cpp
struct TTable;       // tt.cpp

// All that one search writes. think copies the game position into pos and
// sets every other field before it searches, so a worker carries nothing from
// one search into the next (the evaluation cache answers only for the tables
// of the search that filled it).
struct Worker {
    Position pos;              // the position searched; pos.ply is the depth below the root
    MoveStack move_stack;      // the lists of the plies below the root
    EvalState eval;
    SearchLimits limits;
    // The root
    int iteration_depth;
    int root_side;
    bool null_move_allowed;
    Move root_line[MAX_PLY];
    RootMoveRecord root_moves[MAX_PLY_MOVES];   // one record per entry of the root list
    RootTree root_tree;
    // The lines (limits.multi_pv): the root moves the running root search
    // leaves out (the lines already found in this iteration), the lines of
    // this iteration so far and those of the last completed one.
    int root_excluded_count;
    Move root_excluded[MULTI_PV_MAX];
    int line_count;
    RootMoveRecord lines[MULTI_PV_MAX];
    int seldepth;              // the deepest ply the search reached
    // The path from the root
    bool in_null_move;
    bool in_reduced_search;
    // Move ordering
    Move killer[MAX_PLY];
    Move principal_move[MAX_PLY];
    int32_t history[2][8][64];
    // The clock (clock.cpp)
    uint64_t nodes;
    uint64_t next_poll;        // the node count of the next tick reading
    bool time_up;
    int64_t clock_start;
    int64_t clock_now;
    int64_t search_budget;     // the running search's budget (ClockBounds::budget)
    int64_t time_hard_limit;   // extra bound on the elapsed time of one search, -1 when none
    int64_t stable_budget;     // the stable-score stop rule's
    int64_t time_optimum;      // the UCI rules' planned time, -1 under the xboard rules
    int64_t nodes_per_ms;      // nodestime: the elapsed time counted in nodes; 0 off
    // A ponder search: the bounds above wait here until the ponder hit.
    bool pondering;
    bool ponder_hit;
    int64_t ponder_budget, ponder_hard_limit, ponder_stable_budget, ponder_optimum;
    // The requests a front end makes of this search from its input thread (or
    // a signal handler): its stop, and the ponder hit.
    std::atomic<bool> stop_requested;
    std::atomic<bool> ponder_hit_requested;
    uint32_t random_state;     // the book's draws: seeded by each think
    TTable *table;             // the table of its search, shared with its helpers
    int64_t next_report;       // the tick of the next progress line of the UCI form
    // Searches at once (threads.cpp). These fields outlive a search: a main
    // worker owns its helpers; a helper stops on its pool's signal and
    // publishes its node count there. All zero in a worker without helpers.
    HelperPool *helpers;                      // the main worker's helpers, null when it has none
    int helpers_searching;                    // the main worker's helpers in its running search
    uint64_t helper_nodes_done;               // their nodes, summed once they have stopped
    int helper_number;                        // 0 in a main worker, 1, 2, ... in its helpers
    const std::atomic<bool> *helper_stop;     // a helper's stop signal
    std::atomic<uint64_t> *helper_nodes;      // where a helper publishes its node count
};

// threads.cpp: the helpers of a main worker, the shared-table parallel
// search. Every search of the main worker's root runs at once in each helper
// with the same root moves, each helper on its own staggered depths; they
// share only the transposition table, so the main worker finds there what
// the helpers have searched. The main worker alone reports, decides and
// learns; it stops its helpers when its own search ends.
// The root the helpers search, set by the main worker before it starts them
// and only read while they search.
struct HelperRoot {
    Position pos;
    TTable *table;
    SearchLimits limits;
    int move_count;
    RootMoveRecord root_moves[MAX_PLY_MOVES];   // the main worker's ordered records
};
// Starts count helpers (at most those w has) on w's root, as its search has
// ordered it; w.helpers_searching is then count.
void helpers_start(Worker &w, int count);
// Signals them to stop, waits until each has parked, and adds their nodes up
// into w.helper_nodes_done.
void helpers_stop(Worker &w);
// The nodes its helpers have published so far in the running search.
uint64_t helpers_nodes_now(const Worker &w);
// The nodes of the running search: the worker's own, and its helpers' as
// they last published them.
inline uint64_t search_nodes_now(const Worker &w) {
    return w.helpers_searching ? w.nodes + helpers_nodes_now(w) : w.nodes + w.helper_nodes_done;
}
// think.cpp: one helper's whole search of root, until its stop signal (or
// the deepest iteration, or a mate found).
void helper_search(Worker &h, const HelperRoot &root);

// think.cpp: a fresh worker for a search of game: its position, limits and
// clock, and every table that the last search left behind cleared.
void worker_start(Worker &w, const Position &game, const SearchLimits &limits);
// Whether the running root search leaves the root move m out (a line already found).
bool root_move_excluded(const Worker &w, Move m);

// search_pv.cpp, search_zw.cpp, quiesce.cpp, draw.cpp
// The two alpha-beta searches of the worker's position: fail-hard, scores from
// the side to move's view. Their common parameters:
//   in_check_now   true when the side to move is in check, as the caller has
//                  tested with in_check; the node then generates only legal
//                  moves and searches at least one ply.
//   on_tree        true while the path from the root runs along RootTree moves
//                  (the root and the children of moves handed out from the
//                  tree): the node hands out its RootTree moves first. false
//                  below any other move and below a null move.
// search_pv searches an open window and writes its principal variation into
// line, a 100-entry array indexed by ply: line[ply] is this node's best move,
// the child's line follows it up to a 0. It is written only when a move scores
// strictly inside the window, so the caller sets line[ply] to 0 beforehand.
// With on_tree set, search_pv also brings its new best moves to the front of
// the RootTree; at the root it reports each new best move.
int search_pv(Worker &w, int alpha, int beta, int depth, bool in_check_now, Move *line, bool on_tree);
// search_zw decides only whether the node scores above alpha; it is always
// called with beta = alpha + 1. null_child is true in the node right after a
// null move, which then makes neither a second null move nor the static cut-off.
int search_zw(Worker &w, int alpha, int beta, int depth, bool in_check_now, bool null_child, bool on_tree);
int quiesce(Worker &w, int alpha, int beta);
bool is_draw_by_rule(const Position &pos);   // repetition or 50 reversible half-moves (ply > 0)

// Makes a pseudo-legal move when it is legal; a castling across attacked
// squares is not made, a move that leaves the mover's king attacked is taken
// back at once.
inline bool make_move_if_legal(Position &pos, Move m) {
    if (move_is_castling(m) && !castling_is_legal(pos, m)) return false;
    make_move(pos, m);
    if (square_attacked(pos, pos.king_square[pos.opponent], pos.side)) {
        unmake_move(pos, m);
        return false;
    }
    return true;
}

// Node entry shared by both searches. In check a node searches at least one
// ply; beyond three times the iteration depth only quiescence is left.
constexpr int DEPTH_CUTOFF_FACTOR = 3;
inline int search_node_depth(const Worker &w, int depth, bool in_check_now) {
    if (in_check_now) return depth < 1 ? 1 : depth;
    return DEPTH_CUTOFF_FACTOR * w.iteration_depth < w.pos.ply ? 0 : depth;
}

// The learned score of the position settles the node: asked from ply 5 on,
// never below a null move.
constexpr int LEARNING_PROBE_MIN_PLY = 5;
inline bool search_learned_score(const Worker &w, int depth, int alpha, int beta, int *score) {
    return w.limits.learning && w.pos.ply >= LEARNING_PROBE_MIN_PLY && !w.in_null_move &&
           learning_probe(w.pos, depth, alpha, beta, score);
}

// The move list of a node: the legal moves in check, the pseudo-legal ones
// otherwise. Returns true with *score set when the list settles the node: the
// side to move can capture the king (a win), it is mated, or, out of check, it
// has no pseudo-legal move (a draw). *single_reply is true when in check
// exactly one move is legal.
inline bool search_generate_list(Worker &w, bool in_check_now, bool *single_reply, int *score) {
    Position &pos = w.pos;
    MoveStack &move_stack = w.move_stack;
    int lo = move_stack.list_start[pos.ply];
    *single_reply = false;
    if (!(in_check_now ? generate_moves(pos, move_stack) : generate_pseudo_moves(pos, move_stack))) {
        *score = SCORE_INFINITE - pos.ply;
        return true;
    }
    int count = move_stack.list_start[pos.ply + 1] - lo;
    if (count == 0) {
        *score = in_check_now ? pos.ply - SCORE_MATE : 0;
        return true;
    }
    *single_reply = in_check_now && count == 1;
    return false;
}

// The ordering value of a capture or promotion, shared by the quiescence search
// and the picker's good-move stage: the victim's value less the mover's type
// (the lower attacker first), a recapture onto last_destination well ahead,
// plus the value of the promotion piece. 0 for a quiet move; en passant is the
// picker's own.
constexpr int RECAPTURE_BONUS = 5000;
inline int32_t capture_value(const Position &pos, Move m, int last_destination) {
    int32_t value = 0;
    if (move_is_capture(m)) {
        value = piece_value[pos.piece[move_to(m)]] - move_placed(m);
        if (move_to(m) == last_destination) value += RECAPTURE_BONUS;
    }
    if (move_is_promotion(m)) value += piece_value[move_placed(m)];
    return value;
}

// A reason to extend a move by one ply (with a check or a single reply).
inline bool pawn_push_to_seventh(Move m, int mover) {
    return move_placed(m) == PAWN && square_row(move_to(m)) == (mover == WHITE ? 1 : 6);
}

// move_picker.cpp
enum PickerStage {
    STAGE_START, STAGE_TREE_LOOKUP, STAGE_TREE, STAGE_GOOD_SCORING, STAGE_GOOD,
    STAGE_HISTORY_SCORING, STAGE_HISTORY, STAGE_REST
};

struct MovePicker {
    int stage;
    int cursor;
    int segment_end;
    bool sorted;
    bool from_tree;
    bool on_tree;
    Move hash_move;
    Move killer_move;
    Move pv_move;
    int midpoint;
    RootTreeNode *tree_node;
};

// Brings the best-scored entry of lo .. hi to lo, the first of equals; inline
// for the quiescence search and the picker, which select before each move.
inline void select_best(MoveStack &move_stack, int lo, int hi) {
    int best = lo;
    for (int i = lo + 1; i <= hi; i++)
        if (move_stack.scores[i] > move_stack.scores[best]) best = i;
    if (best != lo) move_stack_exchange(move_stack, best, lo);
}
// The stages: each scores its moves when it is reached; false once the list is exhausted.
bool pick_staged_move(Worker &w, MovePicker *picker, Move *out);
// The next move of the node's list in the picker's order, false when none is
// left. Most moves come from the good-move stage or the rest of the list
// while they last, handed out here; the stages' changes and scoring go
// through pick_staged_move.
inline bool pick_next_move(Worker &w, MovePicker *p, Move *out) {
    if (p->cursor < p->segment_end) {
        if (p->stage == STAGE_GOOD) {
            if (!p->sorted) select_best(w.move_stack, p->cursor, p->segment_end - 1);
            *out = w.move_stack.moves[p->cursor++];
            return true;
        }
        if (p->stage == STAGE_REST) {
            *out = w.move_stack.moves[p->cursor++];
            return true;
        }
    }
    return pick_staged_move(w, p, out);
}
void sort_by_score(MoveStack &move_stack, int lo, int hi);
void history_credit(Worker &w, int colour, Move m, int score, int beta);   // the shared update rule

// thinking.cpp: the root records and the thinking line
void report_root_move(Worker &w, int score, int beta, Move move, int depth, const Move *line);
void print_thinking(int depth, int score, int64_t elapsed, uint64_t node_count, const Move *pv);
void print_thinking_uci(const ThinkingLine &line);
// The UCI line of a root record: its rank (0: no "multipv") and the worker's counters.
void print_root_record_uci(const Worker &w, const RootMoveRecord &record, int multi_pv);
// The UCI progress lines: nodes, speed, table use and time; the root move searched.
void print_progress_uci(const Worker &w);
void print_current_move_uci(const Worker &w, Move m, int number);

// clock.cpp
void start_clock(Worker &w);
// The elapsed time its time rules read: the clock's, or with nodestime its
// nodes counted as time.
int64_t search_elapsed(const Worker &w);
constexpr uint64_t POLL_INTERVAL = 4096;   // nodes between two tick readings
// The tick reading of poll_clock, out of line: true once the search must end.
// It sets the next reading POLL_INTERVAL nodes on, or sooner, at the node
// limit, so that a node limit is kept to the node.
bool poll_clock_read(Worker &w);
// Counts the node; true once the search must end: its time, its node limit or
// a stop request, read from the tick counter every 4096th node. Every node
// calls it, so the count and the comparison stay inline.
inline bool poll_clock(Worker &w) {
    w.nodes++;
    if (w.pos.ply > w.seldepth) w.seldepth = w.pos.ply;
    if (w.nodes < w.next_poll) return w.time_up;
    return poll_clock_read(w);
}

// time_control.cpp
int moves_to_go(int game_ply);       // moves left in the current period of 40
int64_t clock_reserve_for(const GameClock &c);   // never spent of c's clock (the reserve policy)

// strength.cpp: what a level allows the search, and its choice of the move.
// Scores in thousandths of a pawn.
struct StrengthLevel {
    int elo;
    uint64_t nodes;   // the node budget of a search
    int depth;        // the deepest iteration
    int width;        // root moves scored exactly (lines searched)
    int noise;        // the most a candidate's score is raised at random
    int max_loss;     // no candidate scores more than this below the best move
};
// The level of elo: a calibrated step, or interpolated between the two
// around it (the nodes geometrically); clamped to the range.
StrengthLevel strength_level(int elo);
// limits as the level narrows them: the smaller node and depth limits, its
// width of lines (whatever was asked: lines cost nodes), and no learning.
SearchLimits strength_limits(const SearchLimits &limits, const StrengthLevel &level);
// The line to play among lines[0 .. count - 1], the lines of the deepest
// completed iteration, best first, each scored exactly: 0 when the best mates
// or the level has no noise; otherwise the one of the highest score plus a
// draw of up to noise, among the level's width first lines, leaving out those
// more than max_loss below the best and those that are mated. The draws come
// from seed (the position's key) and the level alone.
int strength_choose(const RootMoveRecord *lines, int count, const StrengthLevel &level, uint64_t seed);

// tt.cpp: one table, shared by every worker and every thread without a lock.
// An entry is three 64-bit words, each written and read whole (relaxed
// atomic operations), in 24 bytes:
//   data    score (its 32 bits) | move << 32
//   info    generation | depth (16 bits) << 32 | bound << 48
//   check   the position's key XOR data XOR info
// where
//   score       from the side to move's view
//   move        the best move found, 0 for an upper bound (no move beat alpha)
//   generation  the search that stored it (the table's generation then); an entry of
//               another search reads as empty, for probes and stores alike
//   depth       the depth searched
//   bound       TT_BOUND_UPPER, _LOWER or _EXACT; 0 in an entry never stored
// A probe reads each word once and takes the entry only when check XOR data
// XOR info is the position's key. A read torn by another thread's store
// (words of two stores) fails that check and reads as empty, like another
// position's entry, so no thread takes a score, bound, depth or move stored
// for another position. The race that remains is over which store stays:
// two stores into one slot at once may leave either entry or a torn one
// (then empty), and a store may judge the replacement by an entry that is
// being replaced. Each costs at most a search the table would have saved.
// A probed move is only a hint: the move picker raises the move of the
// node's own generated list that equals it, and never makes it otherwise,
// so a move that is not pseudo-legal here is never tried.
struct TTEntry {
    uint64_t check;
    uint64_t data;
    uint64_t info;
};
// An entry's words decoded, for the tests and the table's own reading.
struct TTRecord {
    uint64_t key;
    int32_t score;
    Move move;
    uint32_t generation;
    int depth;
    int bound;
};
TTRecord tt_read(const TTEntry &e);

constexpr int TT_ENTRIES = 1 << 19;   // each side's at the default size, TT_MEGABYTES_DEFAULT
// The kept table (tt_keep_between_searches): both sides in one table of
// buckets, each a cache line of TT_BUCKET_SLOTS slots of two words:
//   data    move (20 bits) | bound << 20 | depth (8 bits) << 22 | age << 30
//           | score (26 bits, signed) << 38
//   check   the key (the position's, XOR a constant for black to move) XOR data
// A probe takes a slot only when check XOR data is the key, so a torn read
// reads as empty, as in the direct table. The age is the search that stored
// the entry, or last found it, counted round in 8 bits: an entry of an earlier
// search still answers, but is the first to give way. A store replaces the
// same position's entry (unless that one is this search's and deeper by more
// than a few plies), else the slot least worth keeping: depth + bound less 8
// per search of age, an empty slot first. Mate scores are kept from the node,
// not the root.
constexpr int TT_BUCKET_SLOTS = 4;
struct TTSlot {
    uint64_t check;
    uint64_t data;
};
struct alignas(64) TTBucket {
    TTSlot slot[TT_BUCKET_SLOTS];
};

// A table: the engine's (engine_table, the one tt_resize and tt_clear size
// and empty) or one of a search's own (tt_create, always direct). Direct, its
// generation is the running search's stamp, never 0; kept, its age is.
struct TTable {
    TTEntry *entries[2];
    uint32_t mask;           // the entries of one side's direct table less one (a power of two)
    uint32_t generation;
    bool kept;               // the kept layout is in use: buckets, not entries
    TTBucket *buckets;
    uint32_t bucket_count;
    uint32_t age;            // the running search's age in the kept table, counted round in 8 bits
    int kept_megabytes;
    bool searched;           // a search has run since the table was last emptied
};
extern TTable engine_table;
TTable *tt_create(int megabytes);   // null when it cannot be allocated
void tt_destroy(TTable *t);
void tt_new_search(TTable &t);      // a new stamp: every entry of a direct table reads as empty
// The entry of pos: its move (for ordering) into *move whenever the key
// matches; true, with the score in *score, when the entry also decides the node.
bool tt_probe(const TTable &t, const Position &pos, int alpha, int beta, int depth, int *score, Move *move);
void tt_store(TTable &t, const Position &pos, int score, int beta, int depth, Move move);
int tt_hashfull(const TTable &t);   // per mille of a sample of entries filled by this search
TTBucket *tt_kept_bucket(const TTable &t, const Position &pos);   // the bucket of pos
TTRecord tt_kept_read(const TTSlot &s);                            // generation: the age
