// PLACEHOLDER: to be replaced by the real implementation.
#include "board/board.h"
bool parse_move_text(const char *, Move *) { return false; }
char *move_text(Move, char *out) { out[0] = 0; return out; }
