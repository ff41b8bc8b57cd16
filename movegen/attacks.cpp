// PLACEHOLDER: to be replaced by the real implementation.
#include "movegen/movegen.h"
int32_t attack_mask[239];
int32_t attack_step[239];
void init_attack_tables() {}
int square_attacked(int, int) { return 0; }
int in_check() { return 0; }
int castling_is_legal(Move) { return 0; }
