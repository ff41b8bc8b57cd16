// The UCI clock onto the search's time control: the side's clock with its
// increment and moves to go, or a fixed time per move.
#include "search/search.h"
#include "uci/uci.h"

void uci_clock_limits(int64_t time_left, int64_t increment, int64_t moves_to_go) {
    // movestogo says that the clock is refilled after that many moves; without
    // it the game is a sudden death, with or without an increment.
    int to_go = moves_to_go > 0 ? int(moves_to_go < 1000 ? moves_to_go : 1000) : MOVES_TO_GO_SUDDEN_DEATH;
    time_set_clock(time_left / 10, increment / 10, to_go);
}

// A hard limit: every stop rule of the search keeps within it.
void uci_move_time_limits(int64_t move_time) {
    constexpr int64_t RESERVE_MS = 20;   // the interface's reading of the reply
    int64_t limit = (move_time - RESERVE_MS) / 10;
    time_set_per_move(limit > 0 ? limit : 1);
}
