// The position table: FEN-keyed records of book positions and learned root
// scores in 65536 chained buckets.
#include <cstdlib>
#include <cstring>

#include "book/book.h"

PositionRecord *position_table[POSITION_TABLE_BUCKETS];
int position_table_dirty;

void position_table_clear() {
    for (int i = 0; i < POSITION_TABLE_BUCKETS; i++) position_table[i] = nullptr;
}

PositionRecord *position_table_find(uint64_t key, int side, const char *fen) {
    for (PositionRecord *record = *position_table_bucket(key); record; record = record->next)
        if (record->key == key && record->side == side && strcmp(record_fen(record), fen) == 0) return record;
    return nullptr;
}

PositionRecord *position_table_find_key(uint64_t key, int side) {
    for (PositionRecord *record = *position_table_bucket(key); record; record = record->next)
        if (record->key == key && record->side == side) return record;
    return nullptr;
}

// A new book record of pos, or none when memory runs out;
// the callers then leave the table without it.
PositionRecord *position_record_create(const Position &pos, const char *fen) {
    size_t fen_length = strnlen(fen, MAX_RECORD_FEN + 1);
    if (fen_length > size_t(MAX_RECORD_FEN)) return nullptr;
    int length = int(fen_length) + RECORD_HEADER_SIZE;
    // Zeroed, so the link and the spare bytes after the FEN are written as zeros.
    PositionRecord *record = static_cast<PositionRecord *>(calloc(1, size_t(length)));
    if (!record) return nullptr;
    record->score = 0;
    record->weight = 16;
    record->side = pos.side;
    record->depth = 0;
    record->length = length;
    record->book = 1;
    record->key = pos.hash;
    memcpy(record_fen(record), fen, fen_length + 1);
    return record;
}

void position_table_link(PositionRecord *record) {
    PositionRecord **bucket = position_table_bucket(record->key);
    record->next = *bucket;
    *bucket = record;
    position_table_dirty = 1;
}
