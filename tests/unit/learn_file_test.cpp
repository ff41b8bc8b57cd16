// The learn file: the round trip of the table, the refusal of cut or
// malformed records, the placement of records in the block, and the saves
// that never destroy the previous file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "platform/platform.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The bytes of one record as the file holds them.
Bytes record_bytes(uint64_t key, int side, const std::string &fen, int score = 0, int weight = 16,
                   int depth = 0, int book = 1) {
    PositionRecord header;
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
    memcpy(bytes.data() + 40, fen.c_str(), fen.size());
    return bytes;
}

void append(Bytes *out, const Bytes &more) { out->insert(out->end(), more.begin(), more.end()); }

void write_bytes(const std::string &path, const Bytes &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    fclose(file);
}

Bytes read_bytes(const std::string &path) {
    Bytes bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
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
    for (const PositionRecord *r = position_table[key & 0xFFFF]; r; r = r->next) records.push_back(r);
    return records;
}

PositionRecord *add_record(uint64_t key, int side, const char *fen, int score, int weight, int depth, int book) {
    PositionRecord *record = position_record_create(fen);
    record->key = key;
    record->side = side;
    record->score = score;
    record->weight = weight;
    record->depth = depth;
    record->book = book;
    position_table_link(record);
    return record;
}

const char *const FEN_A = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b QKqk e3";
const char *const FEN_B = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w QKqk";
const char *const FEN_C = "8/8/8/8/8/8/8/K6k w";

class LearnFileTest : public EngineTest {
protected:
    std::string directory;
    std::string learn_path;

    void SetUp() override {
        EngineTest::SetUp();
        position_table_clear();
        write_test_failure = -1;
        char pattern[] = "/tmp/pelgrin-learn-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        learn_path = directory + "/learnch12.dat";
    }
    void TearDown() override {
        write_test_failure = -1;
        position_table_clear();
        remove_directory(directory);
    }
};

TEST_F(LearnFileTest, WriteThenReadGivesTheSameRecordsWithEachChainReversed) {
    // Three records share bucket 1 (one differs from another only in its FEN),
    // one sits alone in bucket 2; the FENs differ in length so that records
    // start at odd offsets in the file.
    add_record(0x10001, WHITE, FEN_A, 120, 16, 5, 1);
    add_record(0x20001, BLACK, FEN_B, -40, 0, 7, 0);
    add_record(0x20001, BLACK, FEN_C, 3, 17, 2, 1);
    add_record(0x30002, WHITE, FEN_C, 0, 16, 0, 1);
    std::vector<const PositionRecord *> before = chain(1);
    ASSERT_EQ(learn_file_write(learn_path.c_str()), 1);

    Bytes file = read_bytes(learn_path);
    size_t expected_size = 4 * 48 + 2 * strlen(FEN_C) + strlen(FEN_A) + strlen(FEN_B);
    ASSERT_EQ(file.size(), expected_size);
    for (size_t at = 0; at < file.size();) {   // the link and the spare bytes are written as zeros
        int32_t length;
        memcpy(&length, file.data() + at + 16, 4);
        for (int i = 24; i < 32; i++) EXPECT_EQ(file[at + i], 0) << "link byte at " << at + i;
        size_t fen_end = at + 40 + strlen(reinterpret_cast<const char *>(file.data() + at + 40));
        for (size_t i = fen_end; i < at + size_t(length); i++) EXPECT_EQ(file[i], 0);
        at += size_t(length);
    }

    position_table_clear();
    ASSERT_EQ(learn_file_read(learn_path.c_str()), 1);
    std::vector<const PositionRecord *> after = chain(1);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
        const PositionRecord *a = before[i], *b = after[after.size() - 1 - i];
        EXPECT_EQ(b->key, a->key);
        EXPECT_EQ(b->side, a->side);
        EXPECT_EQ(b->score, a->score);
        EXPECT_EQ(b->weight, a->weight);
        EXPECT_EQ(b->depth, a->depth);
        EXPECT_EQ(b->length, a->length);
        EXPECT_EQ(b->book, a->book);
        EXPECT_STREQ(record_fen(b), record_fen(a));
    }
    ASSERT_EQ(chain(2).size(), 1u);
    EXPECT_STREQ(record_fen(chain(2)[0]), FEN_C);
    // Records from the file are placed for aligned 64-bit access.
    for (const PositionRecord *r : table_records()) EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 8, 0u);
    EXPECT_EQ(learn_file_bad_offset, -1);
}

TEST_F(LearnFileTest, ZeroByteFileIsAnEmptyTableAndTheBookIsNotRead) {
    write_bytes(learn_path, Bytes());
    std::string book_path = directory + "/Velkor.bk";
    FILE *book = fopen(book_path.c_str(), "w");
    fputs("e2e4 e7e5\n", book);
    fclose(book);
    EXPECT_EQ(learn_file_read(learn_path.c_str()), 1);
    EXPECT_TRUE(table_records().empty());
    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_TRUE(table_records().empty());
    EXPECT_EQ(position_table_dirty, 0);
}

TEST_F(LearnFileTest, BadRecordStopsTheReadAfterTheRecordsBeforeIt) {
    Bytes good;
    append(&good, record_bytes(0x10001, WHITE, FEN_A));
    append(&good, record_bytes(0x20002, BLACK, FEN_B));
    const std::string long_fen(300, 'p');
    const Bytes whole = record_bytes(5, WHITE, FEN_C);
    struct Case {
        const char *name;
        Bytes tail;
    } cases[] = {
        {"header cut short", Bytes(whole.begin(), whole.begin() + 20)},
        {"body cut short", Bytes(whole.begin(), whole.end() - 3)},
        {"length of the header alone", record_bytes(5, WHITE, "")},
        {"length negative", whole},
        {"length beyond the file", whole},
        {"fen without its zero byte", whole},
        {"fen longer than 255", record_bytes(5, WHITE, long_fen)},
        {"side neither white nor black", record_bytes(5, 2, FEN_C)},
    };
    int32_t negative = -48, beyond = 4000;
    memcpy(cases[3].tail.data() + 16, &negative, 4);
    memcpy(cases[4].tail.data() + 16, &beyond, 4);
    // The zero byte after the FEN and the spare bytes all filled: the text
    // runs to the end of the record, which is the end of the file.
    memset(cases[5].tail.data() + 40 + strlen(FEN_C), 'x', 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        append(&file, c.tail);
        write_bytes(learn_path, file);
        position_table_clear();
        EXPECT_EQ(learn_file_read(learn_path.c_str()), 0);
        EXPECT_EQ(learn_file_bad_offset, long(good.size()));
        EXPECT_EQ(learn_file_existed, 1);
        std::vector<const PositionRecord *> records = table_records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(chain(1).size(), 1u);
        EXPECT_EQ(chain(2).size(), 1u);
    }
}

TEST_F(LearnFileTest, FailedSaveLeavesThePreviousFileWhole) {
    add_record(0x10001, WHITE, FEN_A, 10, 16, 3, 1);
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    Bytes saved = read_bytes(learn_path);
    add_record(0x20002, BLACK, FEN_B, 20, 0, 4, 0);
    EXPECT_EQ(position_table_dirty, 1);
    for (long fail_after : {0L, 1L, 60L}) {
        SCOPED_TRACE(fail_after);
        write_test_failure = fail_after;
        EXPECT_EQ(position_table_save(learn_path.c_str()), 0);
        EXPECT_EQ(read_bytes(learn_path), saved);
        EXPECT_EQ(position_table_dirty, 1);
    }
    write_test_failure = -1;
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_EQ(position_table_dirty, 0);
    EXPECT_EQ(read_bytes(learn_path).size(), saved.size() + 48 + strlen(FEN_B));
    // No temporary file is left behind beside it.
    std::string listing = directory + "/listing";
    std::string command = "ls -A '" + directory + "' > '" + listing + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    Bytes names = read_bytes(listing);
    EXPECT_EQ(std::string(names.begin(), names.end()), "learnch12.dat\nlisting\n");
}

TEST_F(LearnFileTest, UnreadableFileIsKeptAsBadOnTheFirstSave) {
    std::string book_path = directory + "/Velkor.bk";
    FILE *book = fopen(book_path.c_str(), "w");
    fputs("e2e4 e7e5\n", book);
    fclose(book);
    Bytes damaged = record_bytes(0x10001, WHITE, FEN_A);
    damaged.resize(30);
    write_bytes(learn_path, damaged);

    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_EQ(table_records().size(), 2u);   // built from the book instead
    EXPECT_EQ(position_table_dirty, 1);
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_EQ(read_bytes(learn_path + ".bad"), damaged);
    position_table_clear();
    EXPECT_EQ(learn_file_read(learn_path.c_str()), 1);
    EXPECT_EQ(table_records().size(), 2u);

    // A later save replaces the learn file and leaves the kept one alone.
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_EQ(read_bytes(learn_path + ".bad"), damaged);
}

TEST_F(LearnFileTest, MissingFileBuildsFromTheBookAndKeepsNothingAside) {
    std::string book_path = directory + "/Velkor.bk";
    FILE *book = fopen(book_path.c_str(), "w");
    fputs("d2d4\n", book);
    fclose(book);
    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_EQ(learn_file_existed, 0);
    EXPECT_EQ(table_records().size(), 1u);
    ASSERT_EQ(position_table_save(learn_path.c_str()), 1);
    EXPECT_FALSE(file_exists(learn_path + ".bad"));
    position_table_load(learn_path.c_str(), book_path.c_str());
    EXPECT_EQ(table_records().size(), 1u);
    EXPECT_EQ(position_table_dirty, 0);
}

}  // namespace
