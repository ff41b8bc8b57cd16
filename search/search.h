// Search: think with iterative deepening, the principal-variation and
// zero-window searches, quiescence, move ordering, the RootTree, the time
// control and the clock, the thinking output and the transposition table.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "book/book.h"
#include "movegen/movegen.h"

constexpr int SCORE_INFINITE = 1000000;
constexpr int SCORE_MATE = 999999;       // a side mated at ply p scores p - SCORE_MATE
constexpr int SCORE_MATE_BOUND = 999900; // beyond this a score is a mate score
constexpr int MAX_ITERATION_DEPTH = 90;

// The search's result for one root move: written by report_root_move while
// the search runs, handed to the caller of think for the move played.
struct RootMoveRecord {
    int32_t score;   // from the root side's point of view
    int32_t bound;   // TT_BOUND_EXACT below beta, TT_BOUND_LOWER at or above it
    int32_t depth;   // the iteration depth that found the score
    Move pv[MAX_PLY];   // the principal variation from this move, ended by 0
    Move move;
};

// Time control (time_control.cpp). All times are centiseconds. A front end
// sets the control before each search; think reads it when it starts:
// - time_set_clock (remaining, increment, to_go): the engine's clock. to_go is
//   the number of moves until the clock is refilled (a UCI "movestogo"),
//   MOVES_TO_GO_SUDDEN_DEATH when it never is (a UCI clock without
//   "movestogo", with or without an increment), or MOVES_TO_GO_UNKNOWN when
//   the front end is not told the control (xboard's "time", whose increment
//   is not told either: pass 0). A negative clock counts as 0.
// - time_set_per_move (t): a fixed time per move ("st"); t <= 0 gives 500.
//   It bounds every search on top of a clock reading, and stays until it is
//   set again or the control is made unlimited.
// - time_set_unlimited (): no limit at all; only the depth limit or a stop
//   ends the search.
// - time_reset (): a new game or position: the default budget of 7.5 seconds,
//   no clock reading, and nothing kept of the game's readings (the largest,
//   the refills seen); a time per move stays.
// A front end that states the whole control before each search (UCI) calls
// time_reset at a new game, and before each search time_set_unlimited and
// then what it was given: the clock, a time per move, or both (the smaller
// bound holds). The readings of one game are kept across its searches: the
// reserve follows the largest of them.
//
// The budget is what the stop rules between iterations aim at. With an
// unknown control it is the clock over the moves to go of periods of 40
// moves; with moves to go known, over those; at sudden death over
// SUDDEN_DEATH_SHARE moves, plus the increment; between 2.5 and 40 seconds
// in every case (and, with an unknown control, at most 3 seconds on black's
// last move of a period).
//
// The hard limit (think_time_hard_limit) bounds every search, whatever the
// budget: spending it move after move never empties the clock. It leaves a
// reserve for the interface's overhead (clock_reserve: CLOCK_RESERVE_PERCENT of
// the largest reading of the game, at least CLOCK_RESERVE_MIN) and spends the
// clock above it
// - when a refill is expected m moves ahead: (clock - reserve) / (m + 1),
//   doubled in the first 60 plies of the game as the budget is; m is the moves
//   to go when they are known, and, with an unknown control, the moves left of
//   the period measured between the refills seen so far (a reading larger
//   than the one before by over a quarter of the largest reading);
// - otherwise (sudden death, or an unknown control before any refill was
//   seen): (clock - reserve) / SUDDEN_DEATH_SHARE plus a known increment, at
//   most the clock above the reserve.
// A time per move bounds the search on its own, and the smaller bound holds.
constexpr int64_t DEFAULT_TIME_BUDGET = 750;
constexpr int64_t UNLIMITED_TIME = int64_t(1) << 40;   // safe to double
constexpr int MOVES_TO_GO_UNKNOWN = -1;
constexpr int MOVES_TO_GO_SUDDEN_DEATH = 0;
constexpr int SUDDEN_DEATH_SHARE = 25;
constexpr int64_t CLOCK_RESERVE_MIN = 75;
constexpr int64_t CLOCK_RESERVE_PERCENT = 3;
extern int64_t time_budget;          // what the stop rules of the next search aim at
extern int64_t clock_reported;       // the engine's clock at the last reading, -1 when none
extern int64_t clock_increment;      // added after each move, 0 when none or not told
extern int clock_moves_to_go;        // as the to_go of time_set_clock
extern int64_t st_time_per_move;     // -1 when none
extern int64_t clock_largest;        // the largest reading since the control was last forgotten
extern int clock_refill_seen;        // an unknown control refilled the clock in this game
extern int clock_period_moves;       // own moves between the last two refills (or the start)
extern int clock_period_start_ply;   // the game ply of the reading that showed the last refill
int moves_to_go(int game_ply);       // moves left in the current period of 40
void time_set_clock(int64_t remaining, int64_t increment, int to_go);
void time_set_per_move(int64_t centiseconds);
void time_set_unlimited();
void time_reset();
int64_t clock_reserve();
// The budget of a search started now: time_budget, doubled in the first 60
// plies of the game.
int64_t time_search_budget();
// The bound on one search's elapsed time, -1 when neither a clock nor a time
// per move is known; think sets time_hard_limit to it.
int64_t think_time_hard_limit();

// think.cpp
extern int iteration_depth;
extern int root_side;
extern int null_move_allowed;
extern Move root_line[MAX_PLY];
extern RootMoveRecord root_moves[MAX_PLY_MOVES];   // one record per entry of the root list
extern int iteration_depth_limit;     // 90 in play; the benchmark lowers it
extern int book_enabled;              // 1 in play; the benchmark turns the book try off
extern int learning_enabled;          // 1 in play; the benchmark turns probe and store off
int think(RootMoveRecord *result);

// thinking.cpp: the root records and the thinking line. thinking_output is
// the form of the line, a plain value that the program running the search
// sets before its first search:
constexpr int THINKING_OFF = 0;       // none (the benchmark)
constexpr int THINKING_XBOARD = 1;    // "depth score time nodes pv ", the default
constexpr int THINKING_UCI = 2;       // "info depth D score cp C|mate M [lowerbound] nodes N nps X time T pv ..."
extern int thinking_output;
void report_root_move(int score, int beta, Move move, int depth, const Move *line);
void print_thinking(int depth, int score, int64_t elapsed, uint64_t node_count, const Move *pv);
// Formats the thinking line (without the newline) into out; returns its length.
int format_thinking(char *out, int size, int depth, int score, int64_t elapsed, uint64_t node_count,
                    const Move *pv);
// The UCI form: the time in milliseconds, the score in centipawns or as the
// moves to a mate (negative when the root side is mated), lowerbound for a
// score at or above beta, the whole stored pv.
void print_thinking_uci(int depth, int score, int bound, int64_t elapsed, uint64_t node_count, const Move *pv);
int format_thinking_uci(char *out, int size, int depth, int score, int bound, int64_t elapsed,
                        uint64_t node_count, const Move *pv);

// search_pv.cpp, search_zw.cpp, quiesce.cpp
extern int in_null_move;
extern int in_reduced_search;
// The two alpha-beta searches of the current position: fail-hard, scores from
// the side to move's view. Their common parameters:
//   in_check_flag  1 when the side to move is in check, as the caller has tested
//                  with in_check; the node then generates only legal moves and
//                  searches at least one ply.
//   tree_flag      1 while the path from the root runs along RootTree moves (the
//                  root and the children of moves handed out from the tree): the
//                  node hands out its RootTree moves first. 0 below any other
//                  move and below a null move.
// search_pv searches an open window and writes its principal variation into
// line, a 100-entry array indexed by ply: line[ply] is this node's best move,
// the child's line follows it up to a 0. It is written only when a move scores
// strictly inside the window, so the caller sets line[ply] to 0 beforehand.
// With tree_flag set, search_pv also brings its new best moves to the front of
// the RootTree; at the root it reports each new best move.
int search_pv(int alpha, int beta, int depth, int in_check_flag, Move *line, int tree_flag);
// search_zw decides only whether the node scores above alpha; it is always
// called with beta = alpha + 1. null_child is 1 in the node right after a null
// move, which then makes neither a second null move nor the static cut-off.
int search_zw(int alpha, int beta, int depth, int in_check_flag, int null_child, int tree_flag);
int quiesce(int alpha, int beta);
int is_draw_by_rule();   // repetition or 50 reversible half-moves at the current node (ply > 0)

// Makes a pseudo-legal move when it is legal; a castling across attacked
// squares is not made, a move that leaves the mover's king attacked is taken
// back at once.
inline bool make_move_if_legal(Move m) {
    if (move_is_castling(m) && !castling_is_legal(m)) return false;
    make_move(m);
    if (square_attacked(pos.king_square[pos.opponent], pos.side)) {
        unmake_move(m);
        return false;
    }
    return true;
}

// Node entry shared by both searches. In check a node searches at least one
// ply; beyond three times the iteration depth only quiescence is left.
constexpr int DEPTH_CUTOFF_FACTOR = 3;
inline int search_node_depth(int depth, int in_check_flag) {
    if (in_check_flag) return depth < 1 ? 1 : depth;
    return DEPTH_CUTOFF_FACTOR * iteration_depth < ply ? 0 : depth;
}

// The learned score of the position settles the node: asked from ply 5 on,
// never below a null move.
constexpr int LEARNING_PROBE_MIN_PLY = 5;
inline bool search_learned_score(int depth, int alpha, int beta, int *score) {
    return learning_enabled && ply >= LEARNING_PROBE_MIN_PLY && !in_null_move &&
           learning_probe(depth, alpha, beta, score);
}

// The move list of a node: the legal moves in check, the pseudo-legal ones
// otherwise. Returns true with *score set when the list settles the node: the
// side to move can capture the king (a win), it is mated, or, out of check, it
// has no pseudo-legal move (a draw). *single_reply is 1 when in check exactly
// one move is legal.
inline bool search_generate_list(int in_check_flag, int *single_reply, int *score) {
    int lo = move_stack.list_start[ply];
    *single_reply = 0;
    if (!(in_check_flag ? generate_moves() : generate_pseudo_moves())) {
        *score = SCORE_INFINITE - ply;
        return true;
    }
    int count = move_stack.list_start[ply + 1] - lo;
    if (count == 0) {
        *score = in_check_flag ? ply - SCORE_MATE : 0;
        return true;
    }
    *single_reply = in_check_flag && count == 1;
    return false;
}

// The ordering value of a capture or promotion, shared by the quiescence search
// and the picker's good-move stage: the victim's value less the mover's type
// (the lower attacker first), a recapture onto last_destination well ahead,
// plus the value of the promotion piece. 0 for a quiet move; en passant is the
// picker's own.
constexpr int RECAPTURE_BONUS = 5000;
inline int32_t capture_value(Move m, int last_destination) {
    int32_t value = 0;
    if (move_is_capture(m)) {
        value = piece_value[pos.piece[move_to(m)]] - move_placed(m);
        if (move_to(m) == last_destination) value += RECAPTURE_BONUS;
    }
    if (move_is_promotion(m)) value += piece_value[move_placed(m)];
    return value;
}

// A reason to extend a move by one ply (with a check or a single reply).
inline int pawn_push_to_seventh(Move m, int mover) {
    return move_placed(m) == PAWN && square_row(move_to(m)) == (mover == WHITE ? 1 : 6);
}

// move_picker.cpp
extern Move killer[MAX_PLY];
extern Move principal_move[MAX_PLY];
extern int32_t history[2][8][64];
constexpr int32_t HISTORY_MAX = 1000000;

struct RootTreeNode;

struct MovePicker {
    int stage;
    int cursor;
    int segment_end;
    int sorted;
    int from_tree;
    int tree_flag;
    Move hash_move;
    Move killer_move;
    Move pv_move;
    int midpoint;
    RootTreeNode *tree_node;
};

int pick_next_move(MovePicker *picker, Move *out);
void sort_by_score(int lo, int hi);
void select_best(int lo, int hi);
void history_credit(int colour, Move m, int score, int beta);   // the shared update rule

// root_tree.cpp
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

extern RootTree *root_tree;
void root_tree_allocate();   // once, on the first search with a legal move
void root_tree_clear();
RootTreeNode *root_tree_new_node(Move m);
RootTreeLink root_tree_find_list(const Move *path, int count);
RootTreeLink root_tree_find_in_list(RootTreeLink list, Move m);
void root_tree_insert_front(RootTreeLink list, RootTreeNode *node);
void root_tree_move_to_front(RootTreeLink link, RootTreeLink list);
// Walks line (ended by 0, at most max_moves moves) down from the root list,
// bringing each move to the front of its list or creating it there; stops at
// the first move that gets no node because the pool is full.
void root_tree_follow_line(const Move *line, int max_moves);

// clock.cpp
extern uint64_t nodes;
extern int time_up;
extern int64_t clock_start;
extern int64_t clock_now;
extern int64_t search_budget;     // the running search's budget (time_search_budget at its start)
extern int64_t time_hard_limit;   // extra bound on the elapsed time of one search, -1 when none
void start_clock();
int poll_clock();
int64_t clock_reading();          // tick counter in centiseconds
// The search ends at the first tick reading that sees either of these. A
// front end sets search_stop_request from its input thread (or a
// signal handler) to stop a search now, and clears it before the next one;
// at 0, and with no node limit, the search runs exactly on its time rules.
extern std::atomic<int> search_stop_request;
constexpr uint64_t NODE_LIMIT_NONE = UINT64_MAX;
extern uint64_t node_limit;       // read every 4096 nodes, so passed by less than that

// tt.cpp
struct TTEntry {
    uint64_t key;
    int32_t score;
    int32_t bound;
    int32_t depth;
    uint32_t move;
};

constexpr int TT_ENTRIES = 1 << 19;
constexpr int TT_BOUND_UPPER = 1, TT_BOUND_LOWER = 2, TT_BOUND_EXACT = 3;
extern TTEntry *tt_table[2];
void tt_allocate();
void tt_clear();
int tt_probe(int alpha, int beta, int depth, int *score, Move *move);
void tt_store(int score, int beta, int depth, Move move);

// test_positions.cpp: the ten test positions (FEN) of "deb", the benchmark and the tests.
extern const char *const deb_positions[10];

// engine_init.cpp: attack tables, keys, transposition table, evaluation cache
// and the evaluation's first tables, once at start-up before any position.
void init_engine();

// engine_life.cpp: the engine's life under any front end, one pair of calls.
// The engine's name as the front ends announce it; the version is the
// build's (the project version, given by the build as PELGRIN_VERSION).
#ifndef PELGRIN_VERSION
#error "PELGRIN_VERSION names the build's version"
#endif
#define ENGINE_TITLE "Pelgrin " PELGRIN_VERSION " QX"
#define ENGINE_AUTHOR "Tobrant Vesselkin"
constexpr char ENGINE_NAME[] = ENGINE_TITLE " by " ENGINE_AUTHOR;
// Start: the learn file's lock (a second engine of the same learn file never
// saves it; the user's data directory is made first so that the lock can be
// taken there), init_engine, the start position, and the table from the learn
// file or the book. program names the messages of the learn file's faults,
// which go to standard error.
void engine_open(const EngineFiles *files, const char *program);
// A new game: saves the table when it changed. A failure is said once for
// as long as it repeats; the end tries once more.
void engine_new_game_save();
// End: saves the table (unless another engine holds the learn file); the
// process's exit status, 1 when the learning could not be saved (said on
// standard error), else 0.
int engine_close();
