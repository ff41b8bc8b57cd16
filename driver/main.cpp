// Program entry: the engine's files live beside the executable.
#include "driver/driver.h"

int main(int argc, char **argv) {
    char prefix[PREFIX_SIZE];
    bool fits = directory_prefix(argc > 0 && argv[0] ? argv[0] : "", prefix, PREFIX_SIZE);
    // A directory too long for the prefix buffer: run without book and learn file.
    command_loop(fits ? prefix : nullptr);
    return 0;
}
