// PLACEHOLDER: to be replaced by the real implementation.
#include "book/book.h"
uint64_t random64() { return 0; }
int book_collect_candidates(int, int, PositionRecord **, Move *, int *count) { *count = 0; return 0; }
Move book_choose_move(int, int) { return 0; }
