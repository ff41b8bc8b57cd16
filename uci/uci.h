// UCI front end: the engine behind the UCI protocol, for the interfaces and
// tournament tools that speak it.
//
// The core is two calls that need no threads: uci_execute runs one input
// line, and a "go" line only leaves a pending search that uci_run_go then
// runs to its end. A program embeds it like this:
//
//     uci_start(book_path, learn_path);
//     while (line = next input line) {
//         if (!uci_execute(line)) break;              // "quit"
//         if (uci_go_pending()) { clear the stop request; uci_run_go(); }
//     }
//     uci_finish();
//
// While uci_run_go runs, input is the embedding program's affair: it ends the
// search by setting search_stop_request (search/search.h) and feeds the
// "stop" line to uci_execute once uci_run_go has returned. After "go
// infinite" the best move is held back until that "stop" line arrives, also
// when the search ended by itself (a mate found, the deepest iteration done).
// The native program (uci_main.cpp) reads input on a second thread for this;
// the search itself stays on the calling thread.
#pragma once

#include <cstdint>

struct SearchLimits;

constexpr int UCI_LINE_SIZE = 16384;   // a whole game of moves on one "position" line

// A parsed "go": times in milliseconds, -1 where not given.
struct UciGo {
    int64_t wtime, btime;   // the clocks
    int64_t winc, binc;     // the increments
    int64_t moves_to_go;
    int64_t move_time;
    int64_t depth;
    int64_t nodes;
    int infinite;
};

// uci_commands.cpp
// The options a "setoption" sets, read by each "go": the book try and the
// learning (probe, store, game learning) of the search.
struct UciOptions {
    int own_book;
    int learning;
};
extern UciOptions uci_options;
// Start-up: tables, the start position, and the position table from the
// learn file or, when that cannot be read, the book (an empty path or null:
// none); prints nothing. The learn file is saved to the same path.
void uci_start(const char *book_path, const char *learn_path);
// Exit: saves the learn file unless another instance was running at start.
void uci_finish();
// Runs one input line (a trailing newline or carriage return is allowed).
// Returns 0 for "quit", else 1.
int uci_execute(char *line);
// Prints one "info string" line (the message without a newline).
void uci_info_string(const char *format, ...) __attribute__((format(printf, 1, 2)));

// uci_go.cpp
bool uci_go_pending();
bool uci_waiting_for_stop();   // "go infinite" ended, its best move held back
// Parses the arguments of "go" after the word itself; false (with an info
// string naming the problem) for an unknown word or a bad number.
bool uci_parse_go(char *arguments, UciGo *go);
void uci_go_begin(const UciGo *go);   // makes it the pending search
void uci_run_go();
void uci_stop();                      // "stop": the held-back best move, if any
void uci_go_forget();                 // drops a pending or held-back search
// The search limits of a go for the side to move: the time control (through
// the clock setters) and *limits, the node and depth limits, the book and
// learning options and the UCI thinking form.
void uci_apply_limits(const UciGo *go, int side, SearchLimits *limits);

// uci_clock.cpp: times in milliseconds.
void uci_clock_limits(int64_t time_left, int64_t increment, int64_t moves_to_go);
void uci_move_time_limits(int64_t move_time);
