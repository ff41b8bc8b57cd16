// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
#include "driver/driver.h"
int iteration_depth;
int root_side;
int null_move_allowed;
Move root_line[100];
RootMoveRecord root_moves[400];
int iteration_depth_limit = MAX_ITERATION_DEPTH;
int book_enabled = 1;
int learning_enabled = 1;
int think(RootMoveRecord *) { return 0; }
