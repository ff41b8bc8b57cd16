// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
TTEntry *tt_table[2];
void tt_allocate() {}
void tt_clear() {}
int tt_probe(int, int, int, int *, Move *) { return 0; }
void tt_store(int, int, int, Move) {}
