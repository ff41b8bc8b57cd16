// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
int quiesce(int, int) { return 0; }
int generate_captures() { return 1; }
