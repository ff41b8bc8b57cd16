// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
int search_pv(int, int, int, int, Move *, int) { return 0; }
