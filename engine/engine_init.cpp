// Start-up of the engine's core: the tables every program that uses the engine
// needs before its first position, in the order they depend on each other.
#include "engine/engine.h"

void init_engine() {
    init_attack_tables();
    init_zobrist();
    tt_allocate();
}
