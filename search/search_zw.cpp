// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
int in_null_move;
int in_reduced_search;
int search_zw(int, int, int, int, int, int) { return 0; }
