// PLACEHOLDER: to be replaced by the real implementation.
#include "search/search.h"
Move killer[100];
Move principal_move[100];
int32_t history[2][8][64];
int pick_next_move(MovePicker *, Move *) { return 0; }
void sort_by_score(int, int) {}
void select_best(int, int) {}
void history_credit(int, Move, int, int) {}
