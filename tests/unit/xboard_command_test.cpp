// The command loop in-process: the game line commands whose effect shows
// only in the position, and the clock that the set-up commands reset.
#include "support/engine_fixture.h"

#include <cstring>
#include <string>

#include "xboard/xboard.h"
#include "movegen/movegen.h"
#include "search/search_internal.h"

namespace {

// Feeds text lines to command_execute and then reads the globals game, force_mode and
// xboard_limits, since these commands show their effect there and not in output.
class DriverCommandTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // With force mode on, the engine leaves both sides' moves to the test, so "e2e4" and then
        // "e7e5" can be typed in turn.
        force_mode = 1;
    }
    void TearDown() override { force_mode = 0; }
    int run(const char *line) {
        char buffer[INPUT_LINE_SIZE];
        // command_execute gets a writable copy ending in a newline, as a line read from input
        // would. A line longer than the buffer is cut, and its newline is lost first.
        snprintf(buffer, sizeof buffer, "%s\n", line);
        return command_execute(buffer);
    }
};

TEST_F(DriverCommandTest, RedoReplaysTheUndoneMovesAfterMoveGeneration) {
    run("e2e4");
    uint64_t after_e4 = game.hash;
    run("e7e5");
    uint64_t after_e5 = game.hash;

    run("undo");
    run("undo");
    EXPECT_EQ(game.game_ply, 0);
    // Move generation at the game position clears the line entries beyond it.
    Move m;
    EXPECT_FALSE(parse_move_text(game, game_lists, "e2e5", &m));
    generate_moves(game, game_lists);
    // Entry 1 held e2e4, the move that led to ply 1. With it cleared, the redo below can't rely on
    // game.line for the move.
    EXPECT_EQ(game.line[1], Move(0));

    run("redo");
    EXPECT_EQ(game.hash, after_e4);
    EXPECT_EQ(game.side, BLACK);
    // A second lookup between the two redos: e7e5 must survive it as well.
    EXPECT_FALSE(parse_move_text(game, game_lists, "a7a1", &m));
    run("redo");
    EXPECT_EQ(game.hash, after_e5);
    EXPECT_EQ(game.game_ply, 2);
    // The redone moves belong to the game itself (game_ply 2), not to a line tried below it, which
    // ply would count.
    EXPECT_EQ(game.ply, 0);
    EXPECT_TRUE(board_is_consistent(game));

    run("redo");   // nothing left to redo
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.hash, after_e5);
}

TEST_F(DriverCommandTest, NewMoveAfterUndoDiscardsTheRedoMoves) {
    run("e2e4");
    run("e7e5");
    run("undo");
    run("d7d5");
    uint64_t after_d5 = game.hash;
    // d7d5 takes the place of e7e5 at ply 2, so the length stays 2 and the redo finds nothing
    // beyond it.
    EXPECT_EQ(game.line_length, 2);
    run("redo");
    EXPECT_EQ(game.game_ply, 2);
    EXPECT_EQ(game.hash, after_d5);
}

TEST_F(DriverCommandTest, UndoAtTheStartDoesNothing) {
    uint64_t start = game.hash;
    run("undo");
    run("redo");
    EXPECT_EQ(game.game_ply, 0);
    EXPECT_EQ(game.hash, start);
    EXPECT_EQ(game.side, WHITE);
}

TEST_F(DriverCommandTest, NewLeavesForceModeAndResetsTheBudget) {
    run("st 2");
    run("e2e4");
    run("new");
    EXPECT_EQ(force_mode, 0);
    EXPECT_EQ(game.game_ply, 0);
    EXPECT_EQ(clock_bounds(xboard_limits.clock, game).stable_budget, DEFAULT_TIME_BUDGET);
}

// Every accepted set-up forgets the clock readings and the refills seen; the
// time per move stays.
TEST_F(DriverCommandTest, SetUpCommandsResetTheClock) {
    for (const char *line : {"new", "setboard 4k3/8/8/8/8/8/8/4K3 w - -", "deb 3"}) {
        run("new");
        // "new" has just left force mode; without this the engine could answer e2e4 itself.
        force_mode = 1;
        run("st 2");
        run("time 1000");
        run("e2e4");
        run("e7e5");
        run("time 200000");   // a refill
        // The budget now follows the clock reading and not the 200 centiseconds of "st 2", so a
        // reset will be visible.
        ASSERT_EQ(clock_bounds(xboard_limits.clock, game).stable_budget, 4000) << line;
        ASSERT_EQ(xboard_limits.clock.refill_seen, 1) << line;
        run(line);
        EXPECT_EQ(clock_bounds(xboard_limits.clock, game).stable_budget, DEFAULT_TIME_BUDGET) << line;
        EXPECT_EQ(xboard_limits.clock.time_left, -1) << line;
        EXPECT_EQ(xboard_limits.clock.refill_seen, 0) << line;
        EXPECT_EQ(xboard_limits.clock.largest, 0) << line;
        EXPECT_EQ(xboard_limits.clock.per_move, 200) << line;
        force_mode = 1;
    }
    // xboard_limits outlives the test and "st 2" survives every set-up, so the whole clock is
    // replaced here.
    xboard_limits.clock = GameClock{};
}

TEST_F(DriverCommandTest, RefusedSetboardAndDebKeepThePosition) {
    run("e2e4");
    run("st 3");
    uint64_t before = game.hash;
    std::string long_fen = "setboard " + std::string(600, '8');   // over the FEN buffer
    // "deb" takes 1 to 10, so 0 and 11 lie just outside its range; the other lines have a missing,
    // incomplete or overlong argument.
    for (const char *line : {"setboard", "setboard rnbqkbnr/pppppppp w", "setboard 8/8/8/8 w", long_fen.c_str(),
                             "deb 0", "deb 11", "deb x", "deb"}) {
        run(line);
        EXPECT_EQ(game.hash, before) << line;
        EXPECT_EQ(game.game_ply, 1) << line;
        // "st 3" gives 300 centiseconds; a refused command must leave the clock alone too.
        EXPECT_EQ(clock_bounds(xboard_limits.clock, game).stable_budget, 300) << line;
    }
}

TEST_F(DriverCommandTest, DebPositionsAreAllAccepted) {
    for (int n = 1; n <= 10; n++) {
        run("new");
        force_mode = 1;
        // One move is played first, so that game_ply 0 afterwards proves the set-up restarted the
        // game.
        run("e2e4");
        ASSERT_EQ(game.game_ply, 1);
        std::string line = "deb " + std::to_string(n);
        run(line.c_str());
        EXPECT_EQ(game.game_ply, 0) << line;
        EXPECT_TRUE(board_is_consistent(game)) << line;
    }
    run("deb 8");
    EXPECT_EQ(game.side, WHITE);
    EXPECT_EQ(game.castling, 0);
}

TEST_F(DriverCommandTest, GameLineHoldsAThousandMovesAndTheEngineStillSearches) {
    const char *shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // Four plies bring the knights home again, so the shuffle can fill the line to any length; the
    // repetitions don't stop moves from being accepted.
    for (int i = 0; i < MAX_GAME_MOVES; i++) run(shuffle[i % 4]);
    ASSERT_EQ(game.game_ply, MAX_GAME_MOVES);
    uint64_t full = game.hash;
    run("g1f3");
    EXPECT_EQ(game.game_ply, MAX_GAME_MOVES);
    EXPECT_EQ(game.hash, full);
    // Undo and redo work at the limit: redo does not count against it.
    run("undo");
    run("redo");
    EXPECT_EQ(game.game_ply, MAX_GAME_MOVES);
    EXPECT_EQ(game.hash, full);
    // A search below the full line stays within the line's arrays.
    SearchLimits limits;
    limits.depth = 5;
    limits.book = limits.learning = false;
    limits.output = THINKING_OFF;
    clock_set_unlimited(limits.clock);
    RootMoveRecord result;
    // The search runs on game itself, so the checks after it also show that it took back every
    // move it made.
    EXPECT_TRUE(think(engine_worker(), game, limits, &result));
    EXPECT_EQ(game.game_ply, MAX_GAME_MOVES);
    EXPECT_EQ(game.hash, full);
}

TEST_F(DriverCommandTest, QuitEndsTheLoopWhateverFollows) {
    EXPECT_EQ(run("quit"), 0);
    EXPECT_EQ(run("quit now e2e4"), 0);
    EXPECT_EQ(run("  quit"), 0);
    // Zero ends the loop. Only the whole lower-case word counts, after any leading blanks; an
    // empty line keeps the loop going.
    EXPECT_NE(run("quitx"), 0);
    EXPECT_NE(run(""), 0);
    EXPECT_NE(run("Quit"), 0);
}

}   // namespace
