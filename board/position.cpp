// PLACEHOLDER: to be replaced by the real implementation.
#include "board/board.h"
#include <cstdlib>
Position pos;
int ply = 0;
int consistency_failures = 0;
uint64_t zobrist[2][8][64];
const char *const square_name[64] = {"a8"};
void ensure(bool condition) { if (!condition) { consistency_failures++; abort(); } }
void put_piece(int, int, int, int) {}
int square_from_text(const char *) { return -1; }
Move last_move() { return 0; }
void init_zobrist() {}
bool board_is_consistent() { return true; }
