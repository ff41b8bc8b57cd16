// Whole games at a clock: two UCI engines play each other over pipes while
// this process keeps the game and both clocks the way an interface does,
// charging each side the time from its "go" to its "bestmove". A move that
// is not legal, a missing answer or a clock below zero fails the game.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "support/engine_fixture.h"
#include "support/uci_driver.h"

namespace {

constexpr int ANSWER_MS = 30000;   // a hang, not a slow search

struct TimedGame {
    const char *name;
    long long base_ms;
    long long increment_ms;
    // Counts one side's own moves; base_ms is added again each time that many are made.
    int moves_per_period;   // 0: sudden death
    int ply_limit;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const TimedGame &game, std::ostream *out) { *out << game.name; }

const TimedGame timed_games[] = {
    {"OneSecondPlusTenMilliseconds", 1000, 10, 0, 160},
    {"TenSecondsPlusATenth", 10000, 100, 0, 100},
    {"FiveMovesInOneSecond", 1000, 0, 5, 40},
};

// Generates at ply 0, so the moves lie between the first two list starts. Mate and stalemate both
// give 0, which ends the game loop.
int legal_move_count() {
    game.ply = 0;
    if (!generate_moves(game, game_lists)) return 0;
    return game_lists.list_start[1] - game_lists.list_start[0];
}

class UciGame : public ::testing::TestWithParam<TimedGame> {};

TEST_P(UciGame, NoLossOnTimeAndNoIllegalMove) {
    // This local hides the global board, which is therefore written ::game below.
    const TimedGame &game = GetParam();
    std::string directory[2];
    EngineProcess engine[2];
    for (int side = 0; side < 2; side++) {
        // One directory per engine, so the two processes don't share a book or learn file.
        directory[side] = make_engine_directory(true, uci_engine_path());
        ASSERT_TRUE(uci_driver_start(&engine[side], directory[side], directory[side] + "/pelgrin-uci"));
        engine_send(&engine[side], "ucinewgame");
    }
    long long clock[2] = {game.base_ms, game.base_ms}, lowest[2] = {game.base_ms, game.base_ms};
    std::string moves;
    std::map<uint64_t, int> seen;
    ASSERT_TRUE(uci_driver_set_board("startpos"));
    int plies = 0;
    // The order matters: a position is counted only once it is known to have a move. The start
    // position counts as its first occurrence, and the third occurrence of a hash ends the game
    // before another search.
    for (; plies < game.ply_limit && legal_move_count() > 0 && ++seen[::game.hash] < 3; plies++) {
        int side = plies % 2;
        std::string go = "wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]) + " winc " +
                         std::to_string(game.increment_ms) + " binc " + std::to_string(game.increment_ms);
        int moves_made = plies / 2;
        // With 5 moves per period, a side's moves 0 to 4 send 5 down to 1, and move 5 sends 5
        // again.
        if (game.moves_per_period) go += " movestogo " + std::to_string(game.moves_per_period - moves_made % game.moves_per_period);
        // Each entry in moves begins with a blank, giving "startpos moves e2e4 e7e5"; the whole
        // game is sent again every time.
        UciSearch search = uci_driver_search(&engine[side], "startpos" + (moves.empty() ? "" : " moves" + moves), go, ANSWER_MS);
        ASSERT_TRUE(search.answered) << "no move at ply " << plies;
        clock[side] -= search.elapsed_ms;
        // Tested before the increment is added, so the increment can't rescue an overrun; exactly
        // zero fails too.
        ASSERT_GT(clock[side], 0) << "lost on time at ply " << plies << " after " << search.elapsed_ms << " ms";
        if (clock[side] < lowest[side]) lowest[side] = clock[side];
        clock[side] += game.increment_ms;
        // Unused time carries over: at 5 moves per period, moves_made 4 is the fifth move and adds
        // base_ms to what is left.
        if (game.moves_per_period && (moves_made + 1) % game.moves_per_period == 0) clock[side] += game.base_ms;
        Move m;
        // Five characters hold two squares and a promotion letter, as in e7e8q.
        ASSERT_TRUE(parse_move_text(::game, game_lists, search.best_move.c_str(), &m) && search.best_move.size() <= 5)
            << "illegal move " << search.best_move << " at ply " << plies;
        ASSERT_TRUE(play_move(::game, m));
        moves += " " + search.best_move;
    }
    printf("%s: %d plies; time left white %lld ms, black %lld ms; lowest white %lld ms, black %lld ms\n", game.name,
           plies, clock[0], clock[1], lowest[0], lowest[1]);
    for (int side = 0; side < 2; side++) {
        engine_send(&engine[side], "quit");
        EXPECT_EQ(engine_wait_exit(&engine[side], ANSWER_MS), 0);
        remove_directory(directory[side]);
    }
}

// The names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Uci, UciGame, ::testing::ValuesIn(timed_games),
                         [](const ::testing::TestParamInfo<TimedGame> &info) { return std::string(info.param.name); });

}  // namespace
