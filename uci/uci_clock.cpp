// The UCI clock as the search's game clock: the side's clock with its
// increment and moves to go, the opponent's, a fixed time per move, and the
// clock options, in the search clock's centiseconds. The reserve and the
// rules that spend it are the search's (time_control.cpp).
#include "search/search.h"
#include "uci/uci.h"

constexpr int64_t MOVES_TO_GO_MAX = 1000;

static int64_t centiseconds(int64_t ms) { return ms < 0 ? 0 : ms / 10; }

GameClock uci_game_clock(const UciGo *go, int side) {
    GameClock c;
    clock_set_unlimited(c);
    c.rules = CLOCK_RULES_UCI;
    c.overhead = centiseconds(uci_options.move_overhead);
    c.slow_mover = uci_options.slow_mover;
    c.nodes_per_ms = uci_options.nodes_time;
    int64_t time_left = side == WHITE ? go->wtime : go->btime;
    int64_t increment = side == WHITE ? go->winc : go->binc;
    int64_t opponent_left = side == WHITE ? go->btime : go->wtime;
    int64_t opponent_increment = side == WHITE ? go->binc : go->winc;
    if (time_left >= 0) {
        // movestogo says that the clock is refilled after that many moves;
        // without it the game is a sudden death, with or without an increment.
        c.time_left = centiseconds(time_left);
        c.increment = centiseconds(increment);
        c.moves_to_go = go->moves_to_go > 0 ? int(go->moves_to_go < MOVES_TO_GO_MAX ? go->moves_to_go : MOVES_TO_GO_MAX)
                                            : MOVES_TO_GO_SUDDEN_DEATH;
        c.basis = CLOCK_BASIS_READING;
    }
    if (opponent_left >= 0) {
        c.opponent_left = centiseconds(opponent_left);
        c.opponent_increment = centiseconds(opponent_increment);
    }
    if (go->move_time >= 0) c.per_move = centiseconds(go->move_time);
    // nodestime: the clock's milliseconds are so many nodes each, and the
    // search counts its nodes as its elapsed time.
    return c;
}
