// Drives the UCI executable over pipes, the way a UCI interface does, and
// keeps a copy of the game in this process to judge the engine's moves.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/engine_process.h"

// Starts program (default: the UCI executable) in directory and completes the
// handshake ("uci" ... "uciok", "isready" ... "readyok").
bool uci_driver_start(EngineProcess *engine, const std::string &directory = "", const std::string &program = "");
// "isready" and its "readyok".
bool uci_driver_sync(EngineProcess *engine, int timeout_ms);

struct UciSearch {
    bool answered;                  // a bestmove line came within the timeout
    std::string best_move;          // "0000" without a legal move
    std::string ponder;             // empty when none was named
    std::vector<std::string> info;  // the info lines before it
    long long elapsed_ms;           // from the "go" line to the bestmove line
};

// Sends "position <position>" and "go <go>", and waits for "bestmove".
UciSearch uci_driver_search(EngineProcess *engine, const std::string &position, const std::string &go,
                            int timeout_ms);
// Reads until "bestmove"; elapsed_ms counts from start_ms (uci_driver_now_ms).
UciSearch uci_driver_wait_best_move(EngineProcess *engine, long long start_ms, int timeout_ms);
long long uci_driver_now_ms();

// Sets this process's board to a "position" argument text (startpos or fen
// FEN, then moves; after a leading "chess960" by the rules of Chess960);
// false when the start or a move is refused.
bool uci_driver_set_board(const std::string &position);
bool uci_driver_move_is_legal(const std::string &move);   // on the board as it is
// The fields of an "info depth ..." line; false when it is not one.
struct UciInfo {
    int depth;
    std::string score;   // "cp 12" or "mate -3"
    long long nodes, nps, time_ms;
    std::vector<std::string> pv;
    int seldepth;        // -1 when not given, as hashfull
    int multi_pv;        // 1 when not given
    int hashfull;
    std::string bound;   // "lowerbound", "upperbound" or empty
    int wdl[3];          // win, draw, loss per mille; -1 when not given
};
bool uci_driver_parse_info(const std::string &line, UciInfo *info);
