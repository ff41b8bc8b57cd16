// Learn-file fixtures: records as the file holds them, byte files, the
// records of the table, and a fixture with a fresh directory for the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "book/book.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"
#include "platform/platform.h"

typedef std::vector<unsigned char> Bytes;

// The bytes of one record as the file holds them.
Bytes record_bytes(uint64_t key, int side, const std::string &fen, int score = 0, int weight = 16,
                   int depth = 0, int book = 1);
void append(Bytes *out, const Bytes &more);
void write_bytes(const std::string &path, const Bytes &bytes);
Bytes read_bytes(const std::string &path);   // empty when it cannot be read
bool file_exists(const std::string &path);
std::vector<const PositionRecord *> table_records();   // in the order of the table
std::vector<const PositionRecord *> chain(uint64_t key);
PositionRecord *add_record(uint64_t key, int side, const char *fen, int score, int weight, int depth, int book);

constexpr const char *FEN_A = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b QKqk e3";
constexpr const char *FEN_B = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w QKqk";
constexpr const char *FEN_C = "8/8/8/8/8/8/8/K6k w";

// An empty table and a fresh directory that holds learn_path.
class LearnFileTest : public EngineTest {
protected:
    std::string directory;
    std::string learn_path;

    void SetUp() override {
        EngineTest::SetUp();
        position_table_clear();
        write_test_failure = -1;
        write_test_kill = false;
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
