// Search, as the front ends, the tools and the tests see it: think with its
// limits and its worker, the root move records, the time control of the
// game, the thinking forms, the stop request and the start-up. What the
// search does inside (the alpha-beta searches, move ordering, the RootTree,
// the clock, the transposition table) is search/search_internal.h's.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "movegen/movegen.h"

constexpr int SCORE_INFINITE = 1000000;
constexpr int SCORE_MATE = 999999;       // a side mated at ply p scores p - SCORE_MATE
constexpr int SCORE_MATE_BOUND = 999900; // beyond this a score is a mate score
constexpr int MAX_ITERATION_DEPTH = 90;

// The bound of a score: at most (upper), at least (lower) or exactly the
// value, as the transposition table and the root records keep it.
constexpr int TT_BOUND_UPPER = 1, TT_BOUND_LOWER = 2, TT_BOUND_EXACT = 3;

// The search's result for one root move: written by report_root_move while
// the search runs, handed to the caller of think for the move played. The
// records of the lines (worker_lines below) are copies taken at the end of an
// iteration; each of those has an exact score for its move (bound
// TT_BOUND_EXACT): the root was searched with a full window, the better lines'
// moves left out.
struct RootMoveRecord {
    int32_t score;   // from the root side's point of view
    int32_t bound;   // TT_BOUND_EXACT below beta, TT_BOUND_LOWER at or above it
    int32_t depth;   // the iteration depth that found the score
    Move pv[MAX_PLY];   // the principal variation from this move, ended by 0
    Move move;
};

// The game clock (time_control.cpp): what the interface told of the time,
// as one record that the front end fills and hands to think with the limits
// (SearchLimits::clock). All times are centiseconds, the search clock's unit.
// A record as constructed is the state of a new game: no clock told, the
// default budget of 7.5 seconds.
//
// The xboard engine keeps one record for the whole game and changes it
// through these calls:
// - clock_read (c, remaining, increment, to_go, game): the engine's clock,
//   read at game (its ply and side to move are kept: xboard sends the clock
//   before the opponent's move). to_go is the number of moves until the clock
//   is refilled, MOVES_TO_GO_SUDDEN_DEATH when it never is, or
//   MOVES_TO_GO_UNKNOWN when the front end is not told the control (xboard's
//   "time", whose increment is not told either: pass 0). A negative clock
//   counts as 0. The readings of one game are kept: the reserve follows the
//   largest of them, and an unknown control finds its refills from them.
// - clock_set_per_move (c, t): a fixed time per move ("st"); t <= 0 gives
//   500. It bounds every search on top of a clock reading, and stays until
//   it is set again or the clock is made unlimited.
// - clock_set_unlimited (c): no limit at all; only the depth limit or a stop
//   ends the search.
// - clock_reset (c): a new game or position: the default budget, no clock
//   reading, nothing kept of the game's readings; a time per move stays.
// The UCI engine fills a fresh record for each "go" (CLOCK_RULES_UCI): the
// clock, increments, moves to go, the opponent's clock, the time per move,
// the interface's overhead, the share spent (Slow Mover) and nodestime.
//
// What a search takes from the record and its position is clock_bounds: the
// budget its stop rules aim at and the hard limit no search passes, each rule
// set described there. One function, clock_reserve_for, holds the reserve
// policy: what is never spent of the clock and why.
constexpr int64_t DEFAULT_TIME_BUDGET = 750;
constexpr int64_t UNLIMITED_TIME = int64_t(1) << 40;   // safe to double
constexpr int MOVES_TO_GO_UNKNOWN = -1;
constexpr int MOVES_TO_GO_SUDDEN_DEATH = 0;
constexpr int SUDDEN_DEATH_SHARE = 25;
constexpr int64_t CLOCK_RESERVE_MIN = 75;
constexpr int64_t CLOCK_RESERVE_PERCENT = 3;
// What the budget follows: the reading, time per move or reset called last.
constexpr int CLOCK_BASIS_DEFAULT = 0, CLOCK_BASIS_READING = 1, CLOCK_BASIS_PER_MOVE = 2, CLOCK_BASIS_UNLIMITED = 3;
// The rules that spend it: the xboard engine's own budget, or the
// UCI engine's use of a clock it is told whole.
constexpr int CLOCK_RULES_XBOARD = 0, CLOCK_RULES_UCI = 1;
struct GameClock {
    int rules = CLOCK_RULES_XBOARD;
    int basis = CLOCK_BASIS_DEFAULT;
    int64_t time_left = -1;          // the engine's clock at the reading, -1 when none
    int64_t increment = 0;           // added after each move, 0 when none or not told
    int moves_to_go = MOVES_TO_GO_UNKNOWN;
    int64_t opponent_left = -1;      // the opponent's clock, -1 when not told
    int64_t opponent_increment = 0;
    int64_t per_move = -1;           // a fixed time per move, -1 when none
    int64_t overhead = 0;            // what the interface takes of each move (UCI Move Overhead)
    int slow_mover = 100;            // percent of the planned time spent (UCI)
    int64_t nodes_per_ms = 0;        // nodestime: the clock counts nodes, this many a millisecond; 0 off
    // The reading's place in the game, and what the game's readings told.
    int read_ply = 0, read_side = 0;
    int64_t largest = 0;             // the largest reading since the clock was last reset
    int64_t previous = -1;           // the reading before the last one, -1 when none
    bool refill_seen = false;        // an unknown control refilled the clock in this game
    int period_moves = 0;            // own moves between the last two refills (or the start)
    int period_start_ply = 0;        // the game ply of the reading that showed the last refill
};
void clock_read(GameClock &c, int64_t remaining, int64_t increment, int to_go, const Position &game);
void clock_set_per_move(GameClock &c, int64_t centiseconds);
void clock_set_unlimited(GameClock &c);
void clock_reset(GameClock &c);
// The bounds of a search of pos under clock c:
struct ClockBounds {
    int64_t budget;        // the search ends at its next tick reading past it, and starts no iteration past half of it
    int64_t hard_limit;    // -1 when none
    int64_t stable_budget; // a stable score ends the deepening past half of it
    int64_t optimum;       // the UCI rules' planned time, scaled by the search's course; -1 under the xboard rules
};
ClockBounds clock_bounds(const GameClock &c, const Position &pos);

// The forms of the thinking line (thinking.cpp):
constexpr int THINKING_OFF = 0;       // none (the benchmark)
constexpr int THINKING_XBOARD = 1;    // "depth score time nodes pv ", the default
constexpr int THINKING_UCI = 2;       // the UCI "info" lines, below
// Formats the thinking line (without the newline) into out; returns its length.
int format_thinking(char *out, int size, int depth, int score, int64_t elapsed, uint64_t node_count,
                    const Move *pv);
// What one UCI line of a root move shows.
struct ThinkingLine {
    int depth;
    int seldepth;        // the deepest ply reached
    int multi_pv;        // the line's rank from 1, 0 when only one line is shown (no "multipv")
    int score;
    int bound;           // TT_BOUND_: lowerbound, upperbound or neither
    int64_t elapsed;     // centiseconds
    uint64_t nodes;
    int hashfull;        // per mille of the table used by this search
    const Move *pv;      // ended by 0
    bool wdl;            // with the score's win, draw and loss chances (wdl_from_score)
};
// The UCI form "info depth D seldepth S [multipv K] score cp C|mate M
// [lowerbound|upperbound] [wdl W D L] nodes N nps X hashfull H time T pv ...": the time in
// milliseconds, the score in centipawns or as the moves to a mate (negative
// when the root side is mated), the whole stored pv.
int format_thinking_uci(char *out, int size, const ThinkingLine &line);

// The chances per mille (win, draw, loss, summing to 1000) that the side
// with this score (thousandths of a pawn, a mate score too) wins, draws or
// loses, by the model fitted to Pelgrin's own games (wdl.cpp).
struct WinDrawLoss {
    int win, draw, loss;
};
WinDrawLoss wdl_from_score(int score);

constexpr uint64_t NODE_LIMIT_NONE = UINT64_MAX;

// What limits one search and how it reports, filled by its caller for each
// think. The time is the game clock above, as the front end filled it. The
// defaults are a game's search: to the deepest iteration, the book and the
// learned scores on, the xboard thinking line.
struct SearchLimits {
    int depth = MAX_ITERATION_DEPTH;    // the deepest iteration; the first is of depth 2 (see below)
    uint64_t nodes = NODE_LIMIT_NONE;   // kept to the node by one thread; helpers add up to 4096 each
    // The UCI front end's iterations: the first is no deeper than depth
    // (depth 1 searches depth 1), the lines are shown from the end of the
    // first iteration on, and the move played is that of the deepest
    // completed iteration; with none completed, the best of the first
    // iteration's completed part, or else the statically best move. Without
    // it the first iteration is of depth 2, every new best root move is
    // shown, and the move played is the one the search last put in front.
    bool completed_iterations = false;
    // Of the lines, show only the best while the search runs: a strength
    // level's lines are its own choice, not the MultiPV the user asked for.
    bool show_best_line_only = false;
    bool show_wdl = false;              // the UCI lines give wdl_from_score with each score
    bool book = true;                   // may play a book move
    bool learning = true;               // probes the learned scores, stores and learns after
    int output = THINKING_XBOARD;       // a THINKING_ form
    int search_move_count = 0;          // 0: every legal move; else only search_moves[0 .. count - 1]
    Move search_moves[MAX_PLY_MOVES] = {};
    // The best multi_pv root moves (at most MULTI_PV_MAX, at most the moves
    // there are), each with an exact score: every iteration searches the root
    // once per line, leaving out the moves of the lines before. 1: one search
    // per iteration, exactly the search of a game.
    int multi_pv = 1;
    // Searching on the opponent's time, in the position after the expected
    // reply: the clock is not read (only a stop or the node and depth limits
    // end the search) until a ponder hit is requested (search_request_ponder_hit),
    // which makes it the search of the time control as set, its elapsed time
    // counted from the start. Without a hit the search learns nothing.
    bool ponder = false;
    // 0: no mate search; else the search ends once it finds a mate in at most
    // this many moves, and no other mate (for or against) ends it.
    int mate_in = 0;
    bool stop_at_mate = true;           // a mate found, or being mated from depth 7, ends the deepening
    bool spend_whole_time = false;      // no stop rule between iterations: the time limit ends the search
    int strength_elo = 0;               // 0: full strength; else the level to play at (strength.cpp)
    int threads = 1;                    // searches at once, up to the worker's helpers and itself
    GameClock clock;                    // the time it may spend
};

// Strength levels (strength.cpp): a level is an Elo from STRENGTH_ELO_MIN to
// STRENGTH_ELO_MAX, on the scale of the rated engines it was measured
// against; the top is full strength. Every value between is a level of its
// own. A limited search plays with less nodes and depth and, at the weaker
// levels, chooses among several best root moves; it neither reads nor stores
// learned scores, nor runs the game learning.
constexpr int STRENGTH_ELO_MIN = 800;
constexpr int STRENGTH_ELO_MAX = 1950;

// One search's own state: the position it searches, its move lists,
// evaluation tables, ordering tables, root records and counters. A search
// writes only its worker and the shared transposition table.
struct Worker;
Worker *worker_create();              // zeroed, with its evaluation cache; aborts when memory runs out
void worker_destroy(Worker *w);
uint64_t worker_nodes(const Worker &w);     // the nodes of its last search, its helpers' included
// The lines of its last search's deepest completed iteration, best first:
// up to limits.multi_pv records, each with an exact score and its pv; 0 when
// no iteration was completed (or the move came from the book).
constexpr int MULTI_PV_MAX = 32;
int worker_lines(const Worker &w, const RootMoveRecord **lines);
// Searches at once (threads.cpp): gives w helper workers, each with a thread
// of its own that waits between searches, so that a search with
// limits.threads = count runs count searches of its root at once (1: none,
// as without helpers). Called between searches only; a new count ends the
// helpers there were. Returns the count w now has: fewer when the system
// starts no more threads, and 1 in a build without threads.
constexpr int MAX_THREADS = 256;
int worker_set_threads(Worker &w, int count);
int64_t worker_elapsed(const Worker &w);    // and its centiseconds up to its last tick reading

// think.cpp: searches a copy of game within limits, in worker w. Returns
// false when game has no legal move; otherwise true with the move to play in
// *result (and, for a searched move, its record). A strength level
// (limits.strength_elo) narrows the limits and picks the move played among
// the best root moves (strength.cpp). After a search with learning on and no
// level, the learned score of game is stored and the game learning
// runs on game (which notes there that it has adjusted the weights).
bool think(Worker &w, Position &game, const SearchLimits &limits, RootMoveRecord *result);

// The search ends at its next tick reading once a stop is requested. A front
// end requests it from its input thread (or a signal handler) to stop a search
// now, and withdraws it before the next one; without it, and with no node
// limit, a search runs exactly on its time rules.
void search_request_stop(Worker &w, bool requested);
// The ponder search's move was played: it goes on as the search of the game's
// clock (limits.ponder). A front end requests it from its input thread and
// withdraws it before the next search; search_ponder_hit_requested reads it.
void search_request_ponder_hit(Worker &w, bool requested);
bool search_ponder_hit_requested(const Worker &w);
int64_t clock_reading();   // the tick counter in centiseconds, as the search clock reads it

// tt.cpp: the transposition table's size, set between searches only.
// The xboard engine's table is direct-mapped, one power of two of entries per
// side, at most the megabytes asked for both, and each of its searches starts
// from an empty table. pelgrin-uci and the page switch to the kept table
// (tt_keep_between_searches): entries of earlier searches stay usable until
// the table is cleared, and it takes exactly the megabytes asked (whole
// 64-byte buckets). tt_resize empties the table and answers TT_RESIZE_DONE;
// a size out of range or beyond tt_megabytes_max (what the machine holds:
// half its memory, at most TT_MEGABYTES_MAX_32BIT in a 32-bit build or the
// page) answers TT_RESIZE_BEYOND_MEMORY, one whose allocation fails
// TT_RESIZE_NOT_ALLOCATED, and both keep the table as it was.
constexpr int TT_MEGABYTES_DEFAULT = 24;          // the direct table's, the xboard engine's
// The kept table's default: a minute of one thread's analysis fills about a
// third of it, of four threads' about four fifths (the page's module, slower
// and in a browser's memory, takes less). A machine that holds less gets
// tt_megabytes_max.
#ifdef __EMSCRIPTEN__
constexpr int TT_KEPT_MEGABYTES_DEFAULT = 64;
#else
constexpr int TT_KEPT_MEGABYTES_DEFAULT = 512;
#endif
constexpr int TT_MEGABYTES_MIN = 1;
constexpr int TT_MEGABYTES_MAX = 131072;
constexpr int TT_MEGABYTES_MAX_32BIT = 1024;
enum TTResize { TT_RESIZE_DONE, TT_RESIZE_BEYOND_MEMORY, TT_RESIZE_NOT_ALLOCATED };
TTResize tt_resize(int megabytes);
int tt_megabytes_max();
int tt_megabytes();      // the size of the table now
bool tt_keep_between_searches(int megabytes);   // false, the table as it was, when it cannot be allocated
void tt_clear();
// Empties the table only when a search has run since it was last emptied
// (only searches store, each after tt_new_search): a new game at start-up
// then costs nothing, where clearing a large table takes a good part of a
// second.
void tt_clear_searched();
void tt_allocate();   // the table at its default size, once at start-up
