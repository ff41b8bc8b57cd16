// The learn file: the position table as a plain sequence of records, each
// its `length` bytes, read into one block at start-up and written back whole.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "platform/platform.h"

constexpr int RECORD_NEXT_OFFSET = 24;
constexpr int RECORD_FEN_OFFSET = 40;
constexpr size_t RECORD_ALIGNMENT = 8;
// The smallest record takes 49 bytes of the file; each one placed at an
// 8-byte boundary in the block needs at most 7 bytes more than that.
constexpr size_t SMALLEST_RECORD = RECORD_HEADER_SIZE + 1;

// 0 for a size whose block could not be counted in a size_t: such a file
// cannot be loaded anyway.
static size_t learn_block_capacity(size_t file_size) {
    if (file_size > (SIZE_MAX - RECORD_ALIGNMENT) / 2) return 0;
    return file_size + RECORD_ALIGNMENT * (file_size / SMALLEST_RECORD + 1);
}

static size_t align_record_place(size_t place) { return (place + RECORD_ALIGNMENT - 1) & ~(RECORD_ALIGNMENT - 1); }

// The FEN text of a record ends within the record and is no longer than a
// position's FEN can be; otherwise comparing it could run past the record.
static bool learn_record_fen_valid(const PositionRecord *record) {
    size_t room = size_t(record->length) - RECORD_FEN_OFFSET;
    const void *end = memchr(record_fen(record), 0, room);
    if (!end) return false;
    return size_t(static_cast<const char *>(end) - record_fen(record)) <= size_t(MAX_RECORD_FEN);
}

// Reads and links the records of an open file of the given size into the
// block; false at the first record that is cut short or malformed, with
// offset at its start. Records linked before it stay in the table.
static bool learn_file_read_records(FILE *file, unsigned char *block, long size, long *offset) {
    size_t place = 0;   // where the next record goes in the block
    while (*offset < size) {
        long remaining = size - *offset;
        PositionRecord *record = reinterpret_cast<PositionRecord *>(block + place);
        // Never more than the file held when it was measured, so the block cannot overflow.
        if (remaining < RECORD_HEADER_SIZE || fread(record, 1, RECORD_HEADER_SIZE, file) != size_t(RECORD_HEADER_SIZE))
            return false;
        if (record->length <= RECORD_HEADER_SIZE || record->length > remaining) return false;
        size_t body = size_t(record->length) - RECORD_HEADER_SIZE;
        if (fread(block + place + RECORD_HEADER_SIZE, 1, body, file) != body) return false;
        if (!learn_record_fen_valid(record) || (record->side != WHITE && record->side != BLACK)) return false;
        position_table_link(record);
        *offset += record->length;
        place = align_record_place(place + size_t(record->length));
    }
    return true;
}

LearnFileRead learn_file_read(const char *path) {
    LearnFileRead result = {0, 0, -1, nullptr, false};
    long size = 0;
    bool present = false;
    FILE *file = open_regular_file(path, &size, &present);
    result.existed = present;
    if (!file) return result;
    size_t capacity = learn_block_capacity(size_t(size));
    if (capacity == 0) {
        fclose(file);
        return result;
    }
    if (size == 0) {   // an empty table: nothing to hold
        fclose(file);
        result.whole = 1;
        return result;
    }
    // One block for all records: the records live in it for the rest of the run.
    unsigned char *block = static_cast<unsigned char *>(malloc(capacity));
    if (!block) {
        fclose(file);
        result.no_memory = true;
        return result;
    }
    long offset = 0;
    result.whole = learn_file_read_records(file, block, size, &offset) ? 1 : 0;
    fclose(file);
    if (!result.whole) result.bad_offset = offset;
    if (offset == 0) free(block);   // not one record was linked: nothing points into it
    else result.block = block;
    return result;
}

int learn_file_write(const char *path) {
    size_t total = 0;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (PositionRecord *record = position_table[bucket]; record; record = record->next)
            total += size_t(record->length);
    // The whole table in one buffer and one replacing write: a failure at any
    // point leaves the previous file whole.
    unsigned char *data = static_cast<unsigned char *>(malloc(total ? total : 1));
    if (!data) {
        errno = ENOMEM;
        return 0;
    }
    size_t at = 0;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++) {
        for (PositionRecord *record = position_table[bucket]; record; record = record->next) {
            size_t length = size_t(record->length);
            unsigned char *out = data + at;
            memcpy(out, record, length);
            memset(out + RECORD_NEXT_OFFSET, 0, sizeof(uint64_t));
            size_t fen_end = RECORD_FEN_OFFSET + strlen(record_fen(record)) + 1;
            memset(out + fen_end, 0, length - fen_end);
            at += length;
        }
    }
    bool written = replace_file_write(path, data, total);
    free(data);
    return written ? 1 : 0;
}
