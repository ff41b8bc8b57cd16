// Fuzz target: a book text read into an empty table; afterwards the game
// state must be as it was and every record must hold a position's FEN.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "engine/engine.h"
#include "book/book.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_init_engine();
    std::string path = fuzz_write_input("book", data, size);
    new_game(game);
    uint64_t hash = game.hash;
    book_read(path.c_str());
    if (game.hash != hash || game.game_ply != 0) abort();
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next)
            if (r->book != 1 || r->length != int(strlen(record_fen(r))) + RECORD_HEADER_SIZE) abort();
    fuzz_table_release();
    unlink(path.c_str());
    return 0;
}
