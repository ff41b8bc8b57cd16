// Fuzz target: a learn file. A file that reads whole must write back to a
// file that reads whole with the same number of records; a damaged one
// leaves its records before the damage in the table, which is then cleared
// and its block freed, as the start-up does.
#include <cstdlib>
#include <unistd.h>

#include "engine/engine.h"
#include "book/book.h"
#include "fuzz_support.h"

static long fuzz_count_records() {
    long count = 0;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next) count++;
    return count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_init_engine();
    std::string path = fuzz_write_input("learn", data, size);
    position_table_clear();
    LearnFileRead read = learn_file_read(path.c_str());
    if (read.whole) {
        long records = fuzz_count_records();
        std::string copy = path + ".copy";
        if (!learn_file_write(copy.c_str())) abort();
        position_table_clear();
        LearnFileRead again = learn_file_read(copy.c_str());
        if (!again.whole || fuzz_count_records() != records) abort();
        position_table_clear();
        free(again.block);
        unlink(copy.c_str());
    }
    position_table_clear();
    free(read.block);
    unlink(path.c_str());
    return 0;
}
