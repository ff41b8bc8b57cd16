// The learn file's format: the round trip of the table, the refusal of cut
// or malformed records, and the placement of records in the block.
#include <cstdint>
#include <cstring>

#include "support/learn_records.h"

namespace {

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
    LearnFileRead read = learn_file_read(learn_path.c_str());
    ASSERT_EQ(read.whole, 1);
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
    EXPECT_EQ(read.bad_offset, -1);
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
        LearnFileRead read = learn_file_read(learn_path.c_str());
        EXPECT_EQ(read.whole, 0);
        EXPECT_EQ(read.bad_offset, long(good.size()));
        EXPECT_EQ(read.existed, 1);
        std::vector<const PositionRecord *> records = table_records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(chain(1).size(), 1u);
        EXPECT_EQ(chain(2).size(), 1u);
    }
}

}  // namespace
