// PLACEHOLDER: to be replaced by the real implementation.
#include "movegen/movegen.h"
MoveStack move_stack;
int generate_pseudo_moves() { return 1; }
int generate_moves() { return 1; }
