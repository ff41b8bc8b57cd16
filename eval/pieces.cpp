// PLACEHOLDER: to be replaced by the real implementation.
#include "eval/eval.h"
int piece_terms(int, int, int, int s, double, uint32_t) { return s; }
int slider_activity(int, int, int) { return 0; }
int square_distance(int, int) { return 0; }
