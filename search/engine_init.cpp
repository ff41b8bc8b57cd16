// Start-up of the engine's core: the tables every program that uses the engine
// needs before its first position, in the order they depend on each other.
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

void init_engine() {
    init_attack_tables();
    init_zobrist();
    tt_allocate();
}
