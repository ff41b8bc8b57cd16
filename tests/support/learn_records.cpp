/*
 * Builds learn-file images byte by byte, moves them to and from disk, and looks directly into the
 * in-memory position table. Tests can thus compare what the table holds with what a file holds.
 * The table readers return pointers to the linked records themselves, not copies.
 */
#include "engine/engine.h"
#include "support/learn_records.h"

#include <cstdio>
#include <cstring>

Bytes record_bytes(uint64_t key, int side, const std::string &fen, int score, int weight, int depth, int book) {
    PositionRecord header;
    // Zeroing first gives the fields not set below, such as the next pointer, the same bytes on
    // each run.
    memset(&header, 0, sizeof header);
    header.score = score;
    header.weight = weight;
    header.side = side;
    header.depth = depth;
    header.length = int32_t(fen.size()) + RECORD_HEADER_SIZE;
    header.book = book;
    header.key = key;
    Bytes bytes(size_t(header.length), 0);
    memcpy(bytes.data(), &header, sizeof header);
    // Copied after the header, so the text wins wherever the struct reaches past offset 40.
    memcpy(bytes.data() + 40, fen.c_str(), fen.size());
    return bytes;
}

void append(Bytes *out, const Bytes &more) { out->insert(out->end(), more.begin(), more.end()); }

void write_bytes(const std::string &path, const Bytes &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    // An empty vector still creates or truncates the file.
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    fclose(file);
}

Bytes read_bytes(const std::string &path) {
    Bytes bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    // An int keeps EOF distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    fclose(file);
    return bytes;
}

bool file_exists(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file) fclose(file);
    return file != nullptr;
}

std::vector<const PositionRecord *> table_records() {
    std::vector<const PositionRecord *> records;
    for (int bucket = 0; bucket < POSITION_TABLE_BUCKETS; bucket++)
        for (const PositionRecord *r = position_table[bucket]; r; r = r->next) records.push_back(r);
    return records;
}

std::vector<const PositionRecord *> chain(uint64_t key) {
    std::vector<const PositionRecord *> records;
    // The low 16 bits pick the bucket: keys 0x10001 and 0x20001 both land in bucket 1, so records
    // with other keys can appear here.
    for (const PositionRecord *r = position_table[key & 0xFFFF]; r; r = r->next) records.push_back(r);
    return records;
}

PositionRecord *add_record(uint64_t key, int side, const char *fen, int score, int weight, int depth, int book) {
    PositionRecord *record = position_record_create(game, fen);
    // The key is replaced before linking, so the table receives the record with the caller's key.
    record->key = key;
    record->side = side;
    record->score = score;
    record->weight = weight;
    record->depth = depth;
    record->book = book;
    position_table_link(record);
    return record;
}
