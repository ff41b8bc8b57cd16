// PLACEHOLDER: to be replaced by the real implementation.
#include "eval/eval.h"
int pawn_terms(int, int, int s, double, int) { return s; }
