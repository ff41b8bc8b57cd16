// PLACEHOLDER: to be replaced by the real implementation.
#include "driver/driver.h"
int force_mode;
const char *const deb_positions[10] = {""};
bool directory_prefix(const char *, char *out, int) { out[0] = 0; return true; }
void init_engine() {}
void command_loop(const char *) {}
int command_execute(char *) { return 0; }
