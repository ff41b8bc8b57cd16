/*
 * A failed redirect or file write aborts the process, so no target runs on a half-made setup.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "book/book.h"
#include "xboard/xboard.h"

void fuzz_init_engine() {
    // Targets call this for every input; only the first call does the work.
    static bool done = false;
    if (done) return;
    if (!freopen("/dev/null", "w", stdout)) abort();
    init_engine();
    new_game(game);
    position_table_clear();
    done = true;
}

std::string fuzz_write_input(const char *name, const uint8_t *data, size_t size) {
    const char *directory = getenv("TMPDIR");
    std::string path = std::string(directory && *directory ? directory : "/tmp") + "/pelgrin-fuzz-" + name + "-" +
                       std::to_string(long(getpid()));
    // The path repeats within a process, so each input overwrites the last of the same name.
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) abort();
    if (size && fwrite(data, 1, size, file) != size) abort();
    if (fclose(file) != 0) abort();
    return path;
}

void fuzz_table_release() {
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++) {
        PositionRecord *record = position_table[bucket];
        while (record) {
            // The link lies inside the record, so it is read before the free.
            PositionRecord *next = record->next;
            free(record);
            record = next;
        }
    }
    // Until this call the buckets still point at freed records.
    position_table_clear();
}
