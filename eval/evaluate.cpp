// PLACEHOLDER: to be replaced by the real implementation.
#include "eval/eval.h"
double opponent_phase(int) { return 0; }
int evaluate(int, int) { return 0; }
