// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
int is_draw_by_rule() { return 0; }
