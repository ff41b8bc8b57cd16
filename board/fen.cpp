// PLACEHOLDER: to be replaced by the real implementation.
#include "board/board.h"
const char *const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
bool read_fen(const char *) { return false; }
void write_fen(char *out) { out[0] = 0; }
void new_game() { read_fen(start_fen); }
