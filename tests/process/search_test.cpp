// The search as an interface sees it: mates found and played at once, go
// without a legal move, force mode, one reply per accepted move, and a reply
// within the clock that was reported.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"
#include "movegen/movegen.h"

namespace {

typedef std::vector<std::string> Lines;

bool starts_with(const std::string &line, const std::string &prefix) { return line.compare(0, prefix.size(), prefix) == 0; }

Lines lines_starting(const Lines &lines, const std::string &prefix) {
    Lines found;
    for (const std::string &line : lines)
        if (starts_with(line, prefix)) found.push_back(line);
    return found;
}

// Thinking lines begin with the right-aligned depth; everything else the
// engine prints here begins with a word.
Lines thinking_lines(const Lines &lines) {
    Lines found;
    for (const std::string &line : lines)
        if (!line.empty() && (line[0] == ' ' || (line[0] >= '0' && line[0] <= '9'))) found.push_back(line);
    return found;
}

// The engine runs from a private directory without a book, so that every
// move is searched and no learn file of the build tree is touched.
EngineRun run_engine(const std::string &input) {
    std::string directory = make_engine_directory(false);
    EngineRun run = engine_run_script(input, directory + "/pelgrin", directory, 60000);
    remove_directory(directory);
    return run;
}

TEST(SearchProcess, MateInOneIsPlayedAfterTheFirstIteration) {
    struct Case {
        const char *fen, *mate;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1", "b2b8"},
        {"6k1/1q3ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "b7b1"},
    };
    for (const auto &c : cases) {
        EngineRun run = run_engine(std::string("setboard ") + c.fen + "\ngo\nquit\n");
        EXPECT_EQ(lines_starting(run.out, "move "), Lines({std::string("move ") + c.mate})) << c.fen;
        Lines thinking = thinking_lines(run.out);
        ASSERT_FALSE(thinking.empty());
        // The mate (999998 thousandths) is shown as 99999 and ends the deepening at depth 2.
        EXPECT_EQ(thinking.back(), std::string(" 2 99999 ") + thinking.back().substr(9, 16) + c.mate + " ");
        for (const std::string &line : thinking) EXPECT_TRUE(starts_with(line, " 2 ")) << line;
        EXPECT_TRUE(run.err.empty());
    }
}

TEST(SearchProcess, GoWithoutALegalMoveKeepsForceModeAsItWas) {
    const char *const positions[] = {
        "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",   // mated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",      // stalemated
    };
    for (const char *fen : positions)
        for (int force : {0, 1}) {
            // After the refused go a user move shows the mode: answered only outside force mode.
            EngineRun run = run_engine(std::string(force ? "force\n" : "") + "setboard " + fen +
                                       "\ngo\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\ntime 0\ne2e4\nquit\n");
            EXPECT_EQ(run.err, Lines({"#error: go"})) << fen;
            EXPECT_EQ(lines_starting(run.out, "move ").size(), size_t(force ? 0 : 1)) << fen << " force " << force;
        }
}

// Plays a game over pipes, choosing legal user moves on an in-process board.
class SearchGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_init_once();
        set_position(start_fen);
        directory = make_engine_directory(false);
        ASSERT_TRUE(engine_start(&engine, directory + "/pelgrin", directory));
        ASSERT_TRUE(engine_wait_for(&engine, "feature done=1", 10000));
    }
    void TearDown() override {
        engine_send(&engine, "quit");
        EXPECT_EQ(engine_wait_exit(&engine, 10000), 0);
        remove_directory(directory);
    }
    // Sends a user move (the choice-th legal one, counted from the last) and
    // plays it on the in-process board.
    void send_user_move(int choice = -1) {
        generate_moves(game, game_lists);
        int count = game_lists.list_start[1];
        ASSERT_GT(count, 0) << "the game ended";
        Move m = game_lists.moves[choice < 0 ? 0 : count - 1 - choice % count];
        char text[8];
        engine_send(&engine, move_text(m, text));
        play_on_board(m);
    }
    // Waits for the engine's move and plays it on the in-process board.
    void expect_reply() {
        Lines lines;
        ASSERT_TRUE(engine_wait_for(&engine, "move ", 20000, &lines));
        Move m;
        ASSERT_TRUE(parse_move_text(game, game_lists, lines.back().c_str() + 5, &m)) << lines.back();
        play_on_board(m);
        replies++;
    }
    void play_on_board(Move m) {
        ASSERT_TRUE(play_move(game, m));
        played.push_back(m);
    }
    // The in-process board replays the game without its last two moves.
    void take_back_two_on_board() {
        ASSERT_GE(played.size(), size_t(2));
        played.resize(played.size() - 2);
        set_position(start_fen);
        for (Move m : played) ASSERT_TRUE(play_move(game, m));
    }
    // Everything the engine still prints up to its exit.
    Lines rest_of_output() {
        engine_send(&engine, "quit");
        engine_close_input(&engine);
        Lines lines;
        std::string line;
        while (engine_read_line(&engine, &line, 10000)) lines.push_back(line);
        return lines;
    }
    EngineProcess engine;
    std::string directory;
    std::vector<Move> played;
    int replies = 0;
};

TEST_F(SearchGameTest, EveryAcceptedMoveOutsideForceModeGetsExactlyOneReply) {
    engine_send(&engine, "time 0");   // the clock bound makes each reply quick
    engine_send(&engine, "e2e5");     // refused: no reply
    for (int round = 0; round < 5; round++) {
        send_user_move();
        expect_reply();
    }
    // In force mode a move is silent; go answers it and leaves force mode.
    engine_send(&engine, "force");
    send_user_move();
    engine_send(&engine, "go");
    expect_reply();
    send_user_move();
    expect_reply();
    Lines rest = rest_of_output();
    EXPECT_TRUE(lines_starting(rest, "move ").empty());
    EXPECT_EQ(replies, 7);
    Lines errors = engine_drain_errors(&engine, 200);
    EXPECT_EQ(errors, Lines({"#error: e2e5"}));
}

TEST_F(SearchGameTest, GameGoesOnAfterRemove) {
    // Each engine reply is checked on the in-process board, so a remove that
    // took back more or less than two moves shows as an illegal reply.
    engine_send(&engine, "time 0");
    for (int round = 0; round < 2; round++) {
        send_user_move();
        expect_reply();
    }
    engine_send(&engine, "remove");
    take_back_two_on_board();
    for (int round = 0; round < 3; round++) {
        send_user_move(round);   // another move than the one taken back
        expect_reply();
    }
    EXPECT_EQ(replies, 5);
    EXPECT_TRUE(engine_drain_errors(&engine, 200).empty());
}

TEST_F(SearchGameTest, ReplyStaysWithinTheReportedClock) {
    // One second left for 40 moves: the budget rule alone would allow five
    // seconds (the 2.5-second minimum, doubled early in the game); the bound
    // is 2 x 100 / 41 = 4 centiseconds.
    engine_send(&engine, "time 100");
    auto start = std::chrono::steady_clock::now();
    send_user_move();
    Lines lines;
    ASSERT_TRUE(engine_wait_for(&engine, "move ", 20000, &lines));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(waited.count(), 2000);   // without the bound the reply takes over 3 s; room for a loaded machine
    Lines thinking = thinking_lines(lines);
    EXPECT_FALSE(thinking.empty());
    for (const std::string &line : thinking) {
        int depth, score, elapsed;
        ASSERT_EQ(sscanf(line.c_str(), "%d %d %d", &depth, &score, &elapsed), 3) << line;
        EXPECT_LT(elapsed, 4) << line;
    }
}

}  // namespace
