// PLACEHOLDER: to be replaced by the real implementation.
#include "driver/driver.h"
void report_root_move(int, int, Move, int, const Move *) {}
void print_thinking(int, int, int64_t, uint64_t, const Move *) {}
int format_thinking(char *out, int, int, int, int64_t, uint64_t, const Move *) { out[0] = 0; return 0; }
