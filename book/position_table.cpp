// The position table: FEN-keyed records of book positions and learned root
// scores in 65536 chained buckets, and its load and save at start-up and exit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"

PositionRecord *position_table[POSITION_TABLE_BUCKETS];
int position_table_dirty;

// Set by position_table_load when a learn file existed but could not be read:
// the first save moves it aside instead of overwriting it.
static int learn_file_kept_bad;
constexpr int BAD_PATH_SIZE = 4200;

static PositionRecord **position_table_bucket(uint64_t key) {
    return &position_table[key & (POSITION_TABLE_BUCKETS - 1)];
}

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

// The record of the current position. The FEN text is written only once a
// record's key and side have matched, so a miss costs key comparisons only.
static PositionRecord *position_table_find_current() {
    char fen[FEN_BUFFER_SIZE];
    bool fen_ready = false;
    for (PositionRecord *record = *position_table_bucket(pos.hash); record; record = record->next) {
        if (record->key != pos.hash || record->side != pos.side) continue;
        if (!fen_ready) {
            write_fen(fen);
            fen_ready = true;
        }
        if (strcmp(record_fen(record), fen) == 0) return record;
    }
    return nullptr;
}

// A new book record of the current position, or none when memory runs out;
// the callers then leave the table without it.
PositionRecord *position_record_create(const char *fen) {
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

int learning_probe(int depth, int alpha, int beta, int *result) {
    PositionRecord *record = position_table_find_current();
    if (!record) return 0;
    if (depth <= record->depth) {
        *result = record->score;
        return 1;
    }
    if (!record->book) return 0;
    // A book position searched too shallowly or never counts as worth -15 .. +15.
    if (alpha >= 16) {
        *result = alpha;
        return 1;
    }
    if (beta <= -16) {
        *result = beta;
        return 1;
    }
    return 0;
}

void learning_store(int score, int depth) {
    char fen[FEN_BUFFER_SIZE];
    write_fen(fen);
    PositionRecord *record = position_table_find(pos.hash, pos.side, fen);
    if (record) {
        record->depth = depth;
        record->score = score;
        position_table_dirty = 1;
        return;
    }
    record = position_record_create(fen);
    if (!record) return;
    record->score = score;
    record->weight = 0;
    record->depth = depth;
    record->book = 0;
    position_table_link(record);
}

void position_table_load(const char *learn_path, const char *book_path) {
    learn_file_kept_bad = 0;
    position_table_clear();
    if (learn_file_read(learn_path)) {
        position_table_dirty = 0;
        return;
    }
    learn_file_kept_bad = learn_file_existed;
    position_table_clear();
    position_table_dirty = 0;
    book_read(book_path);   // marks the table dirty when it adds records
}

int position_table_save(const char *learn_path) {
    if (learn_file_kept_bad) {
        char bad_path[BAD_PATH_SIZE];
        if (snprintf(bad_path, sizeof bad_path, "%s.bad", learn_path) >= int(sizeof bad_path)) return 0;
        // Never overwrite the unreadable file: without the move aside, no save.
        if (rename(learn_path, bad_path) != 0 && errno != ENOENT) return 0;
        learn_file_kept_bad = 0;
    }
    if (!learn_file_write(learn_path)) return 0;
    position_table_dirty = 0;
    return 1;
}
