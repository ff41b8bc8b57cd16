// PLACEHOLDER: to be replaced by the real implementation.
#include "eval/eval.h"
uint32_t attack_map[2][64];
void build_attack_map() {}
