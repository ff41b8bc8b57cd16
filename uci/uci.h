// UCI front end: the engine behind the UCI protocol, for the interfaces and
// tournament tools that speak it.
//
// The core is two calls that need no threads: uci_execute runs one input
// line, and a "go" line only leaves a pending search that uci_run_go then
// runs to its end. A program embeds it like this:
//
//     uci_start(&files);   // the book and the learn file
//     while (line = next input line) {
//         if (!uci_execute(line)) break;              // "quit"
//         if (uci_go_pending()) { clear the stop request; uci_run_go(); }
//     }
//     status = uci_finish();
//
// While uci_run_go runs, input is the embedding program's affair: it ends the
// search by setting search_stop_request (search/search.h) and feeds the
// "stop" line to uci_execute once uci_run_go has returned. After "go
// infinite" or "go ponder" the best move is held back until that "stop" (or
// "ponderhit", for a ponder search) line arrives, also when the search ended
// by itself (a mate found, the deepest iteration done); a new "go" or
// "quit" releases it too, and no other line does. Every "go" is answered by
// exactly one
// "bestmove" line: a "go" that is left without a position to search is
// answered at once in uci_execute, and leaves nothing pending.
// The native program (uci_main.cpp) reads input on a second thread for this;
// the search itself stays on the calling thread.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "book/book.h"
#include "engine/engine.h"

// The line buffer of a host that hands over fixed-size lines (the web page's
// module); the native program reads lines of any length.
constexpr int UCI_LINE_SIZE = 16384;

// Root moves that "go searchmoves" may name: more than any position has.
constexpr int UCI_MAX_SEARCH_MOVES = 256;

struct SearchLimits;

// A parsed "go": times in milliseconds, -1 where not given.
struct UciGo {
    int64_t wtime, btime;   // the clocks
    int64_t winc, binc;     // the increments
    int64_t moves_to_go;
    int64_t move_time;
    int64_t depth;
    int64_t nodes;
    int64_t mate;           // "mate N": a mate in N moves or fewer is wanted
    int infinite;
    int ponder;             // "go ponder": the position after the predicted move
    // "searchmoves": the root moves to search, each legal and named once; none
    // named means every root move.
    int search_move_count;
    Move search_moves[UCI_MAX_SEARCH_MOVES];
};

// uci_text.cpp: the protocol's text, shared by every part of the front end.
// Splits off the next token (blanks: spaces, tabs, line endings) by writing
// a NUL after it; null at the end of the line.
char *uci_next_token(char **cursor);
// The next token without changing the text: its start (null at the end of
// the text) and its length.
const char *uci_find_token(const char *text, size_t *length);
// Prints one "info string" line (the message without a newline).
void uci_info_string(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The legal move that UCI's move text names in the position on the board:
// from and to square, and the piece letter (q, r, b, n) for a promotion and
// only for one. false for any other text.
bool uci_parse_move(const char *text, Move *out);

// uci_commands.cpp
// The options a "setoption" sets, read by each "go" (the table of options in
// uci_commands.cpp declares them, with their defaults and ranges).
struct UciOptions {
    int own_book;   // the book try
    int learning;   // the learned scores' probes, their store and the game learning
    int multi_pv;   // the best root moves shown, each line with an exact score
    int hash_megabytes;   // the transposition table's size, as it was last allocated
    int ponder;           // declared for the interfaces; "go ponder" is searched either way
    int move_overhead;    // milliseconds the interface takes of each move, kept off the clock and a time per move
    int slow_mover;       // percent of the planned time a move spends
    int nodes_time;       // nodes a millisecond: the clock is counted in nodes when not 0
    int analyse_mode;     // no book move, no learned score: the search's own analysis
    int limit_strength;   // play at the level elo (learning then off)
    int elo;              // STRENGTH_ELO_MIN .. STRENGTH_ELO_MAX
    int threads;          // searches at once: the engine worker's helpers, made when it is set
    int skill_level;      // 0 .. UCI_SKILL_LEVEL_MAX, a strength level (uci_skill_level_elo); the top is full strength
    int show_wdl;         // the thinking lines give the win, draw and loss chances of their scores
    int chess960;         // positions, castling and its move text by the rules of Chess960; no book, no learning
};
constexpr int UCI_SKILL_LEVEL_MAX = 20;
// The strength level (an Elo) of a "Skill Level" below the top: from
// STRENGTH_ELO_MIN at 0 up in even steps towards full strength at the top.
int uci_skill_level_elo(int skill_level);
extern UciOptions uci_options;
// Start-up: the learn file's lock, tables, the start position, and the
// position table from the learn file or, when that cannot be read, the book
// (an empty name: none); prints nothing on standard output. The learn file is
// saved to the same name.
void uci_start(const EngineFiles *files);
// Exit: saves the learn file unless another engine holds it; the exit
// status, 1 when the learning could not be saved (said on standard error).
int uci_finish();
// Runs one input line (a trailing newline or carriage return is allowed).
// Returns 0 for "quit", else 1.
int uci_execute(char *line);
// False after a "position" that was refused, until one is taken: a "go" is
// then answered "bestmove 0000" at once.
bool uci_has_position();

// uci_go.cpp
bool uci_go_pending();
bool uci_waiting_for_stop();   // "go infinite" or "go ponder" ended, its best move held back
const UciGo *uci_pending_go(); // the go uci_run_go runs (or ran last)
// Parses the arguments of "go" after the word itself, in the position on the
// board (searchmoves are read there). A word it does not know or a value it
// refuses gets an info string and is left out; when that leaves no limit at
// all (and neither "infinite" nor "ponder" was asked), the go searches to
// the least depth, so that it is answered at once. false when anything was
// left out.
bool uci_parse_go(char *arguments, UciGo *go);
// True when only a "stop" (or "ponderhit") ends the search of go for the
// side to move: "infinite", "ponder", or no limit of its own at all.
bool uci_go_open_ended(const UciGo *go, int side);
void uci_go_begin(const UciGo *go);   // makes it the pending search
void uci_run_go();
void uci_stop();                      // "stop": the held-back best move, if any
void uci_ponder_hit();                // "ponderhit": the same, for a ponder search only
void uci_go_forget();                 // drops a pending or held-back search
// The search limits of a go for the side to move: the game clock of the
// record limits->clock, the node and depth limits, the book and learning
// options and the UCI thinking form.
void uci_apply_limits(const UciGo *go, int side, SearchLimits *limits);

// uci_clock.cpp: the game clock of a go for the side to move, from its
// times in milliseconds and the clock options.
GameClock uci_game_clock(const UciGo *go, int side);
