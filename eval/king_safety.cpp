// PLACEHOLDER: to be replaced by the real implementation.
#include "eval/eval.h"
int king_safety(int) { return 0; }
int can_castle_kingside(int) { return 0; }
int can_castle_queenside(int) { return 0; }
