/*
 * Talks to a child engine in UCI text and times its answers, while a separate set of functions
 * replays the same position text on this process's global game. The two sides share no state: a
 * caller has to give uci_driver_set_board the position that was searched before asking whether the
 * returned move is legal. Info lines are collected raw during a search and taken apart later by
 * the parser.
 */
#include "engine/engine.h"
#include "support/uci_driver.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "board/board.h"
#include "support/engine_fixture.h"

long long uci_driver_now_ms() {
    using namespace std::chrono;
    // The steady clock is monotonic, so a change of system time cannot distort a measured
    // interval.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool uci_driver_start(EngineProcess *engine, const std::string &directory, const std::string &program) {
    if (!engine_start(engine, program.empty() ? uci_engine_path() : program, directory)) return false;
    engine_send(engine, "uci");
    return engine_wait_for(engine, "uciok", 20000) && uci_driver_sync(engine, 20000);
}

bool uci_driver_sync(EngineProcess *engine, int timeout_ms) {
    engine_send(engine, "isready");
    return engine_wait_for(engine, "readyok", timeout_ms);
}

UciSearch uci_driver_wait_best_move(EngineProcess *engine, long long start_ms, int timeout_ms) {
    UciSearch search = {false, "", "", {}, 0};
    long long deadline = start_ms + timeout_ms;
    std::string line;
    // Each read gets only what is left of the budget: started at 1000 with 500 allowed, a read at
    // 1400 may wait 100 ms. The floor of 1 keeps the timeout positive once the deadline has
    // passed.
    while (engine_read_line(engine, &line, int(std::max(1LL, deadline - uci_driver_now_ms())))) {
        if (line.compare(0, 9, "bestmove ") != 0) {
            search.info.push_back(line);
            continue;
        }
        search.elapsed_ms = uci_driver_now_ms() - start_ms;
        // Skips the nine characters of "bestmove ", so "bestmove e2e4 ponder e7e5" yields e2e4 and
        // then e7e5.
        std::istringstream words(line.substr(9));
        std::string word;
        words >> search.best_move;
        if (words >> word && word == "ponder") words >> search.ponder;
        search.answered = true;
        break;
    }
    return search;
}

UciSearch uci_driver_search(EngineProcess *engine, const std::string &position, const std::string &go,
                            int timeout_ms) {
    engine_send(engine, "position " + position);
    // The clock starts after the position is sent, so writing a long move list is not counted.
    long long start = uci_driver_now_ms();
    engine_send(engine, "go " + go);
    return uci_driver_wait_best_move(engine, start, timeout_ms);
}

bool uci_driver_set_board(const std::string &position) {
    engine_init_once();
    game.ply = 0;
    std::istringstream words(position);
    std::string word, fen;
    words >> word;
    bool chess960 = word == "chess960";
    if (chess960) words >> word;
    if (word == "startpos") {
        fen = start_fen;
        words >> word;
    } else if (word == "fen") {
        while (words >> word && word != "moves") fen += (fen.empty() ? "" : " ") + word;
    } else {
        return false;
    }
    if (!read_fen(game, fen.c_str(), chess960)) return false;
    // With no move list, word still holds the last token read, "startpos" or the final FEN field,
    // because a failed extraction at the end of the text leaves it unchanged.
    if (word != "moves") return true;
    while (words >> word) {
        Move m;
        // A game longer than the game line keeps its latest plies, as the engine does.
        if (game.game_ply >= MAX_GAME_MOVES) forget_oldest_game_moves(game, MAX_GAME_MOVES / 2);
        // Each move is parsed on the board left by the previous one; a refusal leaves the earlier
        // moves played.
        if (!parse_move_text(game, game_lists, word.c_str(), &m) || !play_move(game, m)) return false;
    }
    return true;
}

bool uci_driver_move_is_legal(const std::string &move) {
    // Move text is at most five characters: the parser takes longer text too.
    Move m;
    game.ply = 0;
    return move.size() >= 4 && move.size() <= 5 && parse_move_text(game, game_lists, move.c_str(), &m);
}

bool uci_driver_parse_info(const std::string &line, UciInfo *info) {
    std::istringstream words(line);
    std::string word, kind, value;
    *info = {0, "", -1, -1, -1, {}, -1, 1, -1, "", {-1, -1, -1}};
    // Depth has to come first, so "info string ..." is refused here.
    if (!(words >> word) || word != "info" || !(words >> word) || word != "depth" || !(words >> info->depth))
        return false;
    // Unknown words are skipped one at a time. A malformed number fails the stream and ends the
    // loop before pv is read, so the line is rejected below.
    while (words >> word) {
        if (word == "score" && words >> kind >> value) info->score = kind + " " + value;
        else if (word == "nodes") words >> info->nodes;
        else if (word == "nps") words >> info->nps;
        else if (word == "time") words >> info->time_ms;
        else if (word == "seldepth") words >> info->seldepth;
        else if (word == "multipv") words >> info->multi_pv;
        else if (word == "hashfull") words >> info->hashfull;
        else if (word == "lowerbound" || word == "upperbound") info->bound = word;
        else if (word == "wdl") words >> info->wdl[0] >> info->wdl[1] >> info->wdl[2];
        else if (word == "pv") {
            while (words >> word) info->pv.push_back(word);
        }
    }
    // The -1 defaults expose missing fields; seldepth, multipv, hashfull, bound and wdl may be
    // absent.
    return !info->score.empty() && info->nodes >= 0 && info->nps >= 0 && info->time_ms >= 0 && !info->pv.empty();
}
