// PLACEHOLDER: to be replaced by the real implementation.
#include "board/board.h"
void make_move(Move) {}
void unmake_move(Move) {}
bool play_move(Move) { return false; }
