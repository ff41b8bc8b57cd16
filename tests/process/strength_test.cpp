// The strength levels as an interface sees them over pipes: legal moves
// within the clock at the lowest and the highest level, the lowest level's
// moves other than full strength's yet never a queen thrown away, and a mate
// in one taken from 1400 up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "search/search.h"
#include "support/engine_process.h"
#include "support/uci_driver.h"

namespace {

constexpr int REPLY_MS = 20000;   // a hang, not a slow search

// Twenty middlegame positions: test positions of the engine and the main
// lines of common openings, each a "position" argument.
std::vector<std::string> middlegame_positions() {
    std::vector<std::string> positions;
    for (int i : {0, 1, 2, 3, 6, 8, 9}) positions.push_back(std::string("fen ") + deb_positions[i]);
    const char *const lines[] = {
        "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8",
        "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6",
        "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8 g1f3 b8d7 a1c1 c7c6",
        "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6 g1f3 e8g8 f1e2 e7e5 e1g1 b8c6 d4d5 c6e7",
        "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6 c1g5 f8e7 e4e5 f6d7 g5e7 d8e7 f2f4 e8g8",
        "e2e4 c7c6 d2d4 d7d5 b1c3 d5e4 c3e4 c8f5 e4g3 f5g6 h2h4 h7h6 g1f3 b8d7",
        "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d3 d7d6 e1g1 e8g8 f1e1 a7a6",
        "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6 g2g3 d7d5 c4d5 f6d5 f1g2 d5b6 e1g1 f8e7",
        "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6 b1c3 d5c4 a2a4 c8f5 e2e3 e7e6 f1c4 f8b4 e1g1 e8g8",
        "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 e2e3 e8g8 f1d3 d7d5 g1f3 c7c5 e1g1 b8c6",
        "e2e4 c7c5 g1f3 b8c6 d2d4 c5d4 f3d4 g8f6 b1c3 e7e5 d4b5 d7d6 c1g5 a7a6 b5a3 b7b5",
        "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6 b1c3 e6d5 c4d5 d7d6 e2e4 g7g6 g1f3 f8g7 f1e2 e8g8",
        "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6 e5f3 f6e4 d2d4 d6d5 f1d3 f8e7 e1g1 b8c6 c2c4 c6b4",
    };
    for (const char *line : lines) positions.push_back(std::string("startpos moves ") + line);
    return positions;
}

// An engine without a book, at the level elo (0: full strength).
struct LevelEngine {
    std::string directory;
    EngineProcess engine;
};

void start_level_engine(LevelEngine *level, int elo) {
    level->directory = make_engine_directory(false, uci_engine_path());
    ASSERT_TRUE(uci_driver_start(&level->engine, level->directory, level->directory + "/pelgrin-uci"));
    if (elo > 0) {
        engine_send(&level->engine, "setoption name UCI_LimitStrength value true");
        engine_send(&level->engine, "setoption name UCI_Elo value " + std::to_string(elo));
    }
}

void stop_level_engine(LevelEngine *level) {
    EXPECT_TRUE(engine_drain_errors(&level->engine, 10).empty());
    engine_send(&level->engine, "quit");
    EXPECT_EQ(engine_wait_exit(&level->engine, REPLY_MS), 0);
    remove_directory(level->directory);
}

// The score of the last "info depth" line, in centipawns from the side to
// move's view (a mate counts as 100,000 less its moves).
int last_score(const UciSearch &search) {
    int score = 0;
    for (const std::string &line : search.info) {
        UciInfo info;
        if (!uci_driver_parse_info(line, &info)) continue;
        int value = std::stoi(info.score.substr(info.score.find(' ') + 1));
        if (info.score.compare(0, 4, "mate") == 0) value = value > 0 ? 100000 - value : -100000 - value;
        score = value;
    }
    return score;
}

// The levels hold any clock: a short one is never overstepped.
TEST(StrengthLevels, LowestAndHighestLevelPlayLegalMovesWithinTheirClocks) {
    constexpr int CLOCK_MS = 3000;
    for (int elo : {STRENGTH_ELO_MIN, STRENGTH_ELO_MAX}) {
        SCOPED_TRACE("level " + std::to_string(elo));
        LevelEngine level;
        start_level_engine(&level, elo);
        for (const std::string &position : middlegame_positions()) {
            SCOPED_TRACE(position);
            UciSearch search = uci_driver_search(&level.engine, position,
                                                 "wtime 3000 btime 3000 winc 30 binc 30", REPLY_MS);
            ASSERT_TRUE(search.answered);
            ASSERT_TRUE(uci_driver_set_board(position));
            EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
            EXPECT_LT(search.elapsed_ms, CLOCK_MS);
        }
        stop_level_engine(&level);
    }
}

// Full strength's score after move in position, less its best score there:
// what the move gives away, in centipawns.
int loss_of_move(EngineProcess *judge, const std::string &position, const std::string &move) {
    UciSearch best = uci_driver_search(judge, position, "depth 6", REPLY_MS);
    std::string after = position + (position.find(" moves ") == std::string::npos ? " moves " : " ") + move;
    UciSearch reply = uci_driver_search(judge, after, "depth 6", REPLY_MS);
    EXPECT_TRUE(best.answered && reply.answered);
    return last_score(best) + last_score(reply);
}

// The weakest level plays a weaker player's moves, not full strength's: most
// of its moves differ, and none of them throws a queen away.
TEST(StrengthLevels, LowestLevelPlaysOtherMovesButKeepsItsQueen) {
    constexpr int QUEEN_LOST_CP = 600;
    LevelEngine weakest, full;
    start_level_engine(&weakest, STRENGTH_ELO_MIN);
    start_level_engine(&full, 0);
    int differ = 0, count = 0;
    for (const std::string &position : middlegame_positions()) {
        UciSearch weak = uci_driver_search(&weakest.engine, position, "wtime 60000 btime 60000", REPLY_MS);
        UciSearch strong = uci_driver_search(&full.engine, position, "depth 7", REPLY_MS);
        ASSERT_TRUE(weak.answered && strong.answered) << position;
        count++;
        if (weak.best_move != strong.best_move) differ++;
    }
    EXPECT_GT(differ, count / 2) << differ << " of " << count << " moves differ";

    // A queen attacked by a lesser piece, or one that a capture would lose.
    const char *const queen_positions[] = {
        "startpos moves e2e4 d7d5 e4d5 d8d5 b1c3",
        "startpos moves e2e4 e7e5 d1h5 b8c6 f1c4 g7g6",
        "startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5d4 g1f3",
        "startpos moves e2e4 e7e5 f1c4 d8h4 g1f3",
        "startpos moves d2d4 d7d5 c2c4 d5c4 d1a4 c7c6 a4c4 b7b5",
        "startpos moves e2e4 e7e5 g1f3 d7d6 d2d4 c8g4 d4e5 g4f3 d1f3 d6e5 f1c4 g8f6 f3b3 d8e7 b1c3 c7c6 c1g5 b7b5",
        "fen 6k1/5ppp/8/3q4/8/2N5/5PPP/3R2K1 b - - 0 1",
        "fen r1b1kbnr/pppp1ppp/2n5/4p3/3PP2q/5N2/PPP2PPP/RNBQKB1R b KQkq - 1 4",
    };
    for (int elo : {STRENGTH_ELO_MIN, 1000}) {
        LevelEngine level;
        start_level_engine(&level, elo);
        for (const char *position : queen_positions) {
            SCOPED_TRACE(std::string(position) + " at " + std::to_string(elo));
            ASSERT_TRUE(uci_driver_set_board(position));
            UciSearch search = uci_driver_search(&level.engine, position, "wtime 60000 btime 60000", REPLY_MS);
            ASSERT_TRUE(search.answered);
            ASSERT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
            EXPECT_LT(loss_of_move(&full.engine, position, search.best_move), QUEEN_LOST_CP) << search.best_move;
        }
        stop_level_engine(&level);
    }
    stop_level_engine(&weakest);
    stop_level_engine(&full);
}

// From 1400 up a mate in one is always played, between the steps too.
TEST(StrengthLevels, MateInOneIsPlayedFrom1400Up) {
    struct MateInOne {
        const char *position;
        const char *mate;
    };
    const MateInOne mates[] = {
        {"fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1", "b2b8"},
        {"startpos moves e2e4 e7e5 f1c4 b8c6 d1h5 g8f6", "h5f7"},
        {"startpos moves f2f3 e7e5 g2g4", "d8h4"},
        {"fen 3r2k1/5ppp/8/8/8/8/R4PPP/6K1 b - - 0 1", "d8d1"},
        {"fen 7k/6pp/8/6N1/8/8/8/3Q2K1 w - - 0 1", "d1d8"},
        {"fen k7/8/1K6/8/8/8/8/7R w - - 0 1", "h1h8"},
    };
    for (int elo : {1400, 1500, 1750, STRENGTH_ELO_MAX}) {
        LevelEngine level;
        start_level_engine(&level, elo);
        for (const MateInOne &mate : mates) {
            UciSearch search = uci_driver_search(&level.engine, mate.position, "wtime 60000 btime 60000", REPLY_MS);
            ASSERT_TRUE(search.answered);
            EXPECT_EQ(search.best_move, mate.mate) << mate.position << " at " << elo;
        }
        stop_level_engine(&level);
    }
}

}  // namespace
