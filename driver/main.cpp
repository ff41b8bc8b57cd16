// PLACEHOLDER: to be replaced by the real implementation.
#include "driver/driver.h"

int main(int argc, char **argv) {
    char prefix[PREFIX_SIZE];
    if (!directory_prefix(argc > 0 ? argv[0] : "", prefix, PREFIX_SIZE)) prefix[0] = 0;
    command_loop(prefix);
    return 0;
}
