// In-process tests share the engine's global state; this sets it up once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

// Builds the attack tables, keys and the transposition table on first use.
void engine_init_once();

// The evaluation tables of the tests that evaluate the game position outside
// a search (prepare_evaluation allocates their cache on first use).
extern EvalState eval_tables;

// Sets up the position of fen (asserting that it is accepted) with ply 0 and,
// a search limits of its own (their default game clock is a new game's).
void set_position(const char *fen);

// A perft table: "FEN ; count at depth 1, 2, ... [; what it shows]" lines,
// '#' starting a comment line. Empty when the file cannot be read.
struct PerftRecord {
    std::string fen;
    std::vector<uint64_t> counts;   // entry d - 1 for depth d
};
std::vector<PerftRecord> read_perft_table(const char *path);
// The largest count of a table that the table tests check with the legal
// move generator (a deeper count takes seconds, minutes under the address
// sanitizer).
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t PERFT_TABLE_NODE_CAP = 300000;
#else
constexpr uint64_t PERFT_TABLE_NODE_CAP = 5000000;
#endif

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_init_once();
        new_game(game);
    }
};
