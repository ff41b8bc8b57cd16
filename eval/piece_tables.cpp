// PLACEHOLDER: to be replaced by the real implementation.
#include "eval/eval.h"
int32_t piece_square[2][8][64];
void build_piece_table(int, int, int, int out[64]) { for (int i = 0; i < 64; i++) out[i] = 0; }
void prepare_evaluation() {}
