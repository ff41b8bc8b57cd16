// The UCI front end's core in this process, without threads, as a program
// that embeds it drives it: one line at a time, and the pending "go" run by
// its own call. Also what the "go" arguments set in the search.
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "search/search_internal.h"
#include "support/engine_fixture.h"
#include "uci/uci.h"

namespace {

class UciCoreTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        uci_options.own_book = 0;
        uci_options.learning = 0;
        uci_options.move_overhead = 0;
        search_request_stop(engine_worker(), false);
    }
    void TearDown() override {
        uci_go_forget();
        search_request_stop(engine_worker(), false);
        uci_options.own_book = 1;
        uci_options.learning = 1;
        uci_options.move_overhead = 10;
    }
    // Runs the lines, and the search of a "go" among them; returns the output.
    std::string run(std::initializer_list<const char *> lines) {
        testing::internal::CaptureStdout();
        for (const char *text : lines) {
            std::string line = text;
            EXPECT_EQ(uci_execute(&line[0]), 1) << text;
            if (uci_go_pending()) uci_run_go();
        }
        return testing::internal::GetCapturedStdout();
    }
};

std::string last_line(const std::string &out) {
    size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST_F(UciCoreTest, GoIsLeftPendingAndRunByItsOwnCall) {
    testing::internal::CaptureStdout();
    std::string position = "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1\n", go = "go depth 3\r\n";
    uci_execute(&position[0]);
    uci_execute(&go[0]);
    EXPECT_TRUE(uci_go_pending());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");   // nothing searched yet
    testing::internal::CaptureStdout();
    uci_run_go();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(uci_go_pending());
    EXPECT_EQ(last_line(out), "bestmove b2b8");
    EXPECT_NE(out.find("info depth 2 seldepth 5 score mate 1 "), std::string::npos) << out;
}

TEST_F(UciCoreTest, InfiniteHoldsItsBestMoveUntilStop) {
    std::string out = run({"position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1", "go infinite", "isready"});
    EXPECT_TRUE(uci_waiting_for_stop());
    EXPECT_EQ(last_line(out), "readyok");
    EXPECT_EQ(out.find("bestmove"), std::string::npos);
    EXPECT_EQ(last_line(run({"stop"})), "bestmove b2b8");
    EXPECT_FALSE(uci_waiting_for_stop());
    EXPECT_EQ(run({"stop"}), "");
    // No other line releases it, a ponderhit on an infinite search neither;
    // a new go ends it, its best move first.
    run({"go infinite"});
    std::string others = run({"setoption name Hash value 16", "ponderhit", "register later", "debug on", "ucinewgame",
                              "xyzzy", "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1"});
    EXPECT_EQ(others, "info string unknown command: xyzzy\n");
    EXPECT_TRUE(uci_waiting_for_stop());
    std::string next = run({"go depth 1"});
    EXPECT_EQ(next.compare(0, 15, "bestmove b2b8\ni"), 0) << next;
    EXPECT_EQ(last_line(next), "bestmove b2b8");
    EXPECT_FALSE(uci_waiting_for_stop());
}

TEST_F(UciCoreTest, StopRequestEndsTheSearchAtTheNextClockReading) {
    search_request_stop(engine_worker(), true);
    std::string out = run({"position startpos", "go depth 40"});
    EXPECT_EQ(last_line(out).compare(0, 9, "bestmove "), 0) << out;
    EXPECT_LE(worker_nodes(engine_worker()), 4096u + 2);
}

struct GoCase {
    const char *arguments;
    int side;
    int64_t budget;          // the search's budget at the start position, -1: not checked
    int64_t clock;           // the side's own clock in centiseconds, -1: none
    int64_t increment;
    int moves_to_go;
    int64_t per_move;        // the time per move as told, -1: none
    int depth_limit;
};

TEST_F(UciCoreTest, GoArgumentsSetTheSearchLimits) {
    const GoCase cases[] = {
        {"wtime 60000 btime 30000 winc 1000 binc 500", WHITE, -1, 6000, 100, MOVES_TO_GO_SUDDEN_DEATH, -1, 90},
        {"wtime 60000 btime 30000 winc 1000 binc 500", BLACK, -1, 3000, 50, MOVES_TO_GO_SUDDEN_DEATH, -1, 90},
        {"wtime 60000 btime 30000 movestogo 12", BLACK, -1, 3000, 0, 12, -1, 90},
        {"wtime -300 btime 5000", WHITE, -1, 0, 0, MOVES_TO_GO_SUDDEN_DEATH, -1, 90},
        {"movetime 500 wtime 60000", WHITE, 48, 6000, 0, MOVES_TO_GO_SUDDEN_DEATH, 50, 90},   // less 20 ms
        {"movetime 0", WHITE, 1, -1, 0, MOVES_TO_GO_UNKNOWN, 0, 90},
        {"depth 7", WHITE, UNLIMITED_TIME, -1, 0, MOVES_TO_GO_UNKNOWN, -1, 7},
        {"depth 500", WHITE, UNLIMITED_TIME, -1, 0, MOVES_TO_GO_UNKNOWN, -1, 90},
        {"infinite depth 3 movetime 100 wtime 1000", WHITE, UNLIMITED_TIME, -1, 0, MOVES_TO_GO_UNKNOWN, -1, 90},
        {"", WHITE, UNLIMITED_TIME, -1, 0, MOVES_TO_GO_UNKNOWN, -1, 90},
    };
    for (const GoCase &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string arguments = c.arguments;
        UciGo go;
        ASSERT_TRUE(uci_parse_go(&arguments[0], &go));
        SearchLimits limits;
        uci_apply_limits(&go, c.side, &limits);
        EXPECT_EQ(limits.clock.rules, CLOCK_RULES_UCI);
        if (c.budget >= 0) {
            EXPECT_EQ(clock_bounds(limits.clock, game).budget, c.budget);
        }
        EXPECT_EQ(limits.clock.time_left, c.clock);
        EXPECT_EQ(limits.clock.increment, c.increment);
        EXPECT_EQ(limits.clock.moves_to_go, c.moves_to_go);
        EXPECT_EQ(limits.clock.per_move, c.per_move);
        EXPECT_EQ(limits.depth, c.depth_limit);
        EXPECT_EQ(limits.nodes, NODE_LIMIT_NONE);
    }
    std::string nodes_argument = "nodes 12345";
    UciGo go;
    ASSERT_TRUE(uci_parse_go(&nodes_argument[0], &go));
    SearchLimits limits;
    uci_apply_limits(&go, WHITE, &limits);
    EXPECT_EQ(limits.nodes, 12345u);
}

// The limits that only the UCI front end sets: from the go words and the
// options, each at the game's default when neither asks for it.
TEST_F(UciCoreTest, GoWordsAndOptionsSetTheUciOnlyLimits) {
    struct Case {
        const char *arguments;
        int overhead, analyse_mode, multi_pv;
        bool ponder;
        int mate_in;
        bool stop_at_mate, spend_whole_time, book, learning;
        int64_t clock, per_move;
        int search_moves;
    } cases[] = {
        {"wtime 60000 btime 60000", 0, 0, 1, false, 0, true, false, true, true, 6000, -1, 0},
        {"wtime 60000 btime 60000", 1000, 0, 1, false, 0, true, false, true, true, 6000, -1, 0},
        {"movetime 1000", 0, 0, 1, false, 0, true, true, true, true, -1, 98, 0},
        {"movetime 1000", 500, 0, 1, false, 0, true, true, true, true, -1, 48, 0},
        {"movetime 1000 wtime 60000", 0, 0, 1, false, 0, true, false, true, true, 6000, 98, 0},
        {"depth 6", 0, 0, 3, false, 0, false, false, true, true, -1, -1, 0},
        {"mate 3", 0, 0, 1, false, 3, true, false, true, true, -1, -1, 0},
        {"ponder wtime 30000 btime 30000", 0, 0, 1, true, 0, true, false, true, true, 3000, -1, 0},
        {"infinite", 0, 0, 1, false, 0, true, false, false, true, -1, -1, 0},
        {"depth 4", 0, 1, 1, false, 0, false, false, false, false, -1, -1, 0},
        {"searchmoves e2e4 d2d4 depth 4", 0, 0, 1, false, 0, false, false, false, true, -1, -1, 2},
    };
    uci_options.own_book = 1;
    uci_options.learning = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + ", overhead " + std::to_string(c.overhead));
        uci_options.move_overhead = c.overhead;
        uci_options.analyse_mode = c.analyse_mode;
        uci_options.multi_pv = c.multi_pv;
        std::string arguments = c.arguments;
        UciGo go;
        ASSERT_TRUE(uci_parse_go(&arguments[0], &go));
        SearchLimits limits;
        uci_apply_limits(&go, WHITE, &limits);
        EXPECT_EQ(limits.ponder, c.ponder);
        EXPECT_EQ(limits.mate_in, c.mate_in);
        EXPECT_EQ(limits.stop_at_mate, c.stop_at_mate);
        EXPECT_EQ(limits.spend_whole_time, c.spend_whole_time);
        EXPECT_EQ(limits.book, c.book);
        EXPECT_EQ(limits.learning, c.learning);
        EXPECT_EQ(limits.multi_pv, c.multi_pv);
        EXPECT_EQ(limits.search_move_count, c.search_moves);
        // The clock as told, the overhead beside it; a time per move is
        // spent less the overhead and 20 ms for the interface's reading.
        EXPECT_EQ(limits.clock.time_left, c.clock);
        EXPECT_EQ(limits.clock.overhead, c.overhead / 10);
        if (c.per_move >= 0) {
            EXPECT_EQ(clock_bounds(limits.clock, game).hard_limit, c.per_move);
        }
    }
    uci_options.move_overhead = 0;
    uci_options.analyse_mode = 0;
    uci_options.multi_pv = 1;
}

// A ponder search learns nothing unless its move was played.
TEST_F(UciCoreTest, PonderSearchLearnsOnlyAfterItsHit) {
    const char *after = "position fen 4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1 moves c3b5";
    uci_options.learning = 1;
    int score;
    for (bool hit : {false, true}) {
        SCOPED_TRACE(hit ? "ponderhit" : "stop");
        search_request_ponder_hit(engine_worker(), hit);
        std::string out = run({"ucinewgame", after, "go ponder depth 4"});
        search_request_ponder_hit(engine_worker(), false);
        EXPECT_EQ(out.find("bestmove") == std::string::npos, !hit) << out;
        run({"stop"});
        EXPECT_EQ(learning_probe(game, 0, -SCORE_INFINITE, SCORE_INFINITE, &score), hit);
    }
    uci_options.learning = 0;
}

// The fields of UciGo that the search reads for the words it does not limit
// by itself, and what a go keeps when a word or value is left out.
struct GoFieldsCase {
    const char *arguments;
    bool understood;
    int64_t depth, mate;
    int infinite, ponder;
    std::vector<std::string> search_moves;
};

TEST_F(UciCoreTest, GoWordsAreReadIntoTheirFields) {
    const GoFieldsCase cases[] = {
        {"searchmoves e2e4 d2d4 depth 5", true, 5, -1, 0, 0, {"e2e4", "d2d4"}},
        {"depth 5 searchmoves g1f3 g1f3 b1c3", true, 5, -1, 0, 0, {"g1f3", "b1c3"}},
        {"searchmoves e2e4 e2e5 infinite", false, -1, -1, 1, 0, {"e2e4"}},
        {"ponder wtime 1000 btime 1000", true, -1, -1, 0, 1, {}},
        {"mate 3", true, -1, 3, 0, 0, {}},
        {"mate 0", false, 1, -1, 0, 0, {}},
        {"depth -1", false, 1, -1, 0, 0, {}},
        {"depth -1 movetime 100", false, -1, -1, 0, 0, {}},
        {"depth -1 infinite", false, -1, -1, 1, 0, {}},
        {"depth -1 mate 2", false, -1, 2, 0, 0, {}},
        {"sideways 3 depth 4", false, 4, -1, 0, 0, {}},
        {"depth infinite", false, -1, -1, 1, 0, {}},
        {"", true, -1, -1, 0, 0, {}},
    };
    run({"position startpos"});
    testing::internal::CaptureStdout();
    for (const GoFieldsCase &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string arguments = c.arguments;
        UciGo go;
        EXPECT_EQ(uci_parse_go(&arguments[0], &go), c.understood);
        EXPECT_EQ(go.depth, c.depth);
        EXPECT_EQ(go.mate, c.mate);
        EXPECT_EQ(go.infinite, c.infinite);
        EXPECT_EQ(go.ponder, c.ponder);
        std::vector<std::string> named;
        char text[8];
        for (int i = 0; i < go.search_move_count; i++) named.push_back(move_text(go.search_moves[i], text));
        EXPECT_EQ(named, c.search_moves);
    }
    testing::internal::GetCapturedStdout();
}

// A game longer than the game line: its latest plies stay on the line, the
// board is the game's, and a repetition in them is still a draw.
TEST_F(UciCoreTest, LongGameKeepsItsLatestPliesOnTheLine) {
    std::string line = "position startpos moves";
    for (int i = 0; i < 3000; i++) line += " g1f3 g8f6 f3g1 f6g8";
    line += " e2e4 e7e5 g1f3 g8f6 f3g1 f6g8";
    std::string out = run({line.c_str()});
    EXPECT_EQ(out, "");
    ASSERT_TRUE(uci_has_position());
    EXPECT_TRUE(board_is_consistent(game));
    EXPECT_GE(game.game_ply, MAX_GAME_MOVES / 2);
    EXPECT_LE(game.game_ply, MAX_GAME_MOVES);
    char fen[FEN_BUFFER_SIZE];
    write_fen(game, fen);
    EXPECT_STREQ(fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w QKqk");
    // g1f3 g8f6 f3g1 f6g8 once more repeats the position for the second time.
    for (const char *text : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
        Move m;
        ASSERT_TRUE(parse_move_text(game, game_lists, text, &m)) << text;   // at the ply below the game
        make_move(game, m);
    }
    EXPECT_EQ(is_draw_by_rule(game), 1);
    for (int i = 0; i < 4; i++) unmake_move(game, game.line[game.game_ply + game.ply]);
    EXPECT_TRUE(board_is_consistent(game));
}

}  // namespace
