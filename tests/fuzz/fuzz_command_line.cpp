// Fuzz target: input lines of the command loop, from a new game, "setboard"
// and its FEN reader among them. Searches are kept shallow so that a line
// such as "go" costs milliseconds, not the thinking time.
#include <cstring>

#include "board/board.h"
#include "xboard/xboard.h"
#include "fuzz_support.h"
#include "search/search.h"

constexpr int FUZZ_SEARCH_DEPTH = 2;   // one iteration

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_init_engine();
    xboard_limits.depth = FUZZ_SEARCH_DEPTH;
    new_game(game);
    clock_reset(xboard_limits.clock);
    force_mode = 0;
    // Pieces of at most INPUT_LINE_SIZE - 1 bytes, each ending after a line
    // feed where one comes first, as the loop's input reader gives them.
    static char line[INPUT_LINE_SIZE];
    size_t at = 0;
    while (at < size) {
        size_t length = 0;
        while (at + length < size && length < size_t(INPUT_LINE_SIZE - 1)) {
            if (data[at + length++] == '\n') break;
        }
        memcpy(line, data + at, length);
        line[length] = 0;
        at += length;
        if (length && line[length - 1] == '\n') line[--length] = 0;
        if (length && line[length - 1] == '\r') line[--length] = 0;
        if (!command_execute(line)) break;
    }
    return 0;
}
