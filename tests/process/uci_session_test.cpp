// The UCI executable as an interface sees it: sessions over pipes, each a
// list of lines sent and replies expected; the search's node counts against
// the benchmark's; the timing of movetime, stop, isready and quit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "search/search.h"
#include "support/engine_fixture.h"
#include "support/engine_process.h"
#include "support/uci_driver.h"

namespace {

constexpr int REPLY_MS = 20000;   // a hang, not a slow search
constexpr int QUIET_MS = 300;

enum StepKind {
    SEND,        // the line is sent
    LINE,        // the next line is exactly this
    UNTIL,       // info lines, then one that starts with this
    BEST_LEGAL,  // info lines, then a bestmove that is legal after "position <text>"
    QUIET,       // nothing arrives for a while
};

struct Step {
    StepKind kind;
    const char *text;
};

struct Session {
    const char *name;
    bool with_book;
    std::vector<Step> steps;
};

void PrintTo(const Session &session, std::ostream *out) { *out << session.name; }

const Session sessions[] = {
    {"Handshake", false,
     {{SEND, "uci"},
      {LINE, "id name Pelgrin 3.24 QX"},
      {LINE, "id author Tobrant Vesselkin"},
      {LINE, "option name OwnBook type check default true"},
      {LINE, "option name Learning type check default true"},
      {LINE, "uciok"},
      {SEND, "isready"},
      {LINE, "readyok"}}},
    {"StartposWithMoves", false,
     {{SEND, "position startpos moves e2e4 e7e5 g1f3"}, {SEND, "go depth 3"},
      {BEST_LEGAL, "startpos moves e2e4 e7e5 g1f3"}}},
    {"FenWithMoves", false,
     {{SEND, "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7"}, {SEND, "go depth 5"},
      {BEST_LEGAL, "fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7"}}},
    {"FenWithoutCounters", false,
     {{SEND, "position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"}, {SEND, "go depth 3"},
      {BEST_LEGAL, "fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq -"}}},
    {"IllegalMoveEndsTheMoves", false,
     {{SEND, "position startpos moves e2e4 e2e4 d7d5"},
      {LINE, "info string illegal move e2e4: the moves after it are ignored"},
      {SEND, "go depth 3"},
      {BEST_LEGAL, "startpos moves e2e4"}}},
    {"RefusedFenKeepsThePosition", false,
     {{SEND, "position startpos moves d2d4"},
      {SEND, "position fen 8/8/8 w - - 0 1"},
      {LINE, "info string position: FEN refused: 8/8/8 w - - 0 1"},
      {SEND, "position"},
      {LINE, "info string position needs startpos or fen"},
      {SEND, "position startpos e2e4"},
      {LINE, "info string position: expected moves, got: e2e4"},
      {SEND, "go depth 3"},
      {BEST_LEGAL, "startpos moves d2d4"}}},
    {"UnknownCommandAndBadArguments", false,
     {{SEND, "xyzzy now"},
      {LINE, "info string unknown command: xyzzy"},
      {SEND, "go depth"},
      {LINE, "info string go: depth needs a number, got: nothing"},
      {SEND, "go movetime -5"},
      {LINE, "info string go: movetime needs a number, got: -5"},
      {SEND, "go sideways"},
      {LINE, "info string go: unknown argument sideways"},
      {SEND, "isready"},
      {LINE, "readyok"}}},
    {"MateFoundAndNoLegalMove", false,
     {{SEND, "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1"},
      {SEND, "go depth 5"},
      {UNTIL, "info depth 2 score mate 1 "},
      {UNTIL, "bestmove b2b8"},
      {SEND, "position fen 1Q4k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1"},
      {SEND, "go depth 5"},
      {LINE, "bestmove 0000"},
      {SEND, "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"},
      {SEND, "go wtime 1000 btime 1000"},
      {LINE, "bestmove 0000"}}},
    {"InfiniteWaitsForStopAfterAMate", false,
     {{SEND, "position fen 6k1/5ppp/8/8/8/8/1Q3PPP/6K1 w - - 0 1"},
      {SEND, "go infinite"},
      {UNTIL, "info nodes "},
      {QUIET, ""},
      {SEND, "isready"},
      {LINE, "readyok"},
      {SEND, "stop"},
      {LINE, "bestmove b2b8"},
      {SEND, "stop"},
      {QUIET, ""}}},
    {"UcinewgameStartsAgain", false,
     {{SEND, "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
      {SEND, "ucinewgame"},
      {SEND, "isready"},
      {LINE, "readyok"},
      {SEND, "go depth 3"},
      {BEST_LEGAL, "startpos"}}},
    {"Options", true,
     {{SEND, "setoption name OwnBook value false"},
      {SEND, "setoption name learning value FALSE"},
      {SEND, "position startpos"},
      {SEND, "go depth 3"},
      {UNTIL, "info depth 3 "},
      {BEST_LEGAL, "startpos"},
      {SEND, "setoption name Own Book value true"},
      {LINE, "info string unknown option: Own Book"},
      {SEND, "setoption name OwnBook value maybe"},
      {LINE, "info string option OwnBook takes true or false, got: maybe"},
      {SEND, "setoption name OwnBook"},
      {LINE, "info string option OwnBook takes true or false, got: nothing"},
      {SEND, "setoption OwnBook value true"},
      {LINE, "info string setoption needs: name <option> value <true|false>"},
      {SEND, "isready"},
      {LINE, "readyok"}}},
};

class UciSession : public ::testing::TestWithParam<Session> {};

// An info line names a legal first move; the totals line has no pv.
void check_info_line(const std::string &line) {
    if (line.compare(0, 11, "info nodes ") == 0) return;
    UciInfo info;
    ASSERT_TRUE(uci_driver_parse_info(line, &info)) << "not an info line: " << line;
    EXPECT_GE(info.depth, 2) << line;
    EXPECT_TRUE(uci_driver_move_is_legal(info.pv[0])) << "info line names an illegal move: " << line;
}

TEST_P(UciSession, RepliesAsExpected) {
    const Session &session = GetParam();
    std::string directory = make_engine_directory(session.with_book, uci_engine_path());
    EngineProcess engine;
    ASSERT_TRUE(engine_start(&engine, directory + "/pelgrin-uci", directory));
    std::string line;
    for (const Step &step : session.steps) {
        SCOPED_TRACE(step.text);
        switch (step.kind) {
        case SEND:
            engine_send(&engine, step.text);
            break;
        case LINE:
            ASSERT_TRUE(engine_read_line(&engine, &line, REPLY_MS)) << "no reply";
            EXPECT_EQ(line, step.text);
            break;
        case UNTIL: {
            std::vector<std::string> lines;
            ASSERT_TRUE(engine_wait_for(&engine, step.text, REPLY_MS, &lines));
            for (size_t i = 0; i + 1 < lines.size(); i++) EXPECT_EQ(lines[i].compare(0, 5, "info "), 0) << lines[i];
            break;
        }
        case BEST_LEGAL: {
            UciSearch search = uci_driver_wait_best_move(&engine, uci_driver_now_ms(), REPLY_MS);
            ASSERT_TRUE(search.answered);
            ASSERT_TRUE(uci_driver_set_board(step.text));
            for (const std::string &info : search.info) check_info_line(info);
            EXPECT_TRUE(uci_driver_move_is_legal(search.best_move)) << search.best_move;
            break;
        }
        case QUIET:
            EXPECT_FALSE(engine_read_line(&engine, &line, QUIET_MS)) << "unexpected: " << line;
            break;
        }
    }
    EXPECT_TRUE(engine_drain_errors(&engine, 10).empty());
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

INSTANTIATE_TEST_SUITE_P(Uci, UciSession, ::testing::ValuesIn(sessions),
                         [](const ::testing::TestParamInfo<Session> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

constexpr int BENCH_DEPTH = 6;

// The node counts pelgrin-bench prints for its first positions, the ten
// test positions of the engine, in their order.
std::vector<long long> bench_node_counts(int depth) {
    std::vector<long long> counts;
    std::string command = std::string(PELGRIN_BENCH_EXE) + " --depth " + std::to_string(depth);
    FILE *bench = popen(command.c_str(), "r");
    if (!bench) return counts;
    char line[256];
    int number;
    char move[16];
    long long score, node_count;
    while (fgets(line, sizeof line, bench))
        if (sscanf(line, "%d %15s %lld %lld", &number, move, &score, &node_count) == 4 &&
            number == int(counts.size()) + 1)
            counts.push_back(node_count);
    pclose(bench);
    return counts;
}

long long search_totals_nodes(const UciSearch &search) {
    for (const std::string &line : search.info)
        if (line.compare(0, 11, "info nodes ") == 0) return std::stoll(line.substr(11));
    return -1;
}

// The same engine behind both protocols: "go depth D" with book and learning
// off searches exactly the nodes of the benchmark at depth D.
TEST(UciSearch, DepthNodeCountsEqualTheBenchmark) {
    if (std::string(PELGRIN_BENCH_EXE).empty()) GTEST_SKIP() << "pelgrin-bench is not built";
    std::vector<long long> expected = bench_node_counts(BENCH_DEPTH);
    ASSERT_GE(expected.size(), size_t(10));
    std::string directory = make_engine_directory(true, uci_engine_path());
    EngineProcess engine;
    ASSERT_TRUE(uci_driver_start(&engine, directory, directory + "/pelgrin-uci"));
    engine_send(&engine, "setoption name OwnBook value false");
    engine_send(&engine, "setoption name Learning value false");
    for (int i = 0; i < 10; i++) {
        UciSearch search = uci_driver_search(&engine, std::string("fen ") + deb_positions[i],
                                             "depth " + std::to_string(BENCH_DEPTH), REPLY_MS * 3);
        ASSERT_TRUE(search.answered);
        EXPECT_EQ(search_totals_nodes(search), expected[size_t(i)]) << "position " << i + 1;
    }
    // A node limit ends the search at the next tick reading after it.
    UciSearch search = uci_driver_search(&engine, "startpos", "nodes 50000", REPLY_MS);
    ASSERT_TRUE(search.answered);
    EXPECT_GE(search_totals_nodes(search), 50000);
    EXPECT_LE(search_totals_nodes(search), 50000 + 4096);
    engine_send(&engine, "quit");
    EXPECT_EQ(engine_wait_exit(&engine, REPLY_MS), 0);
    remove_directory(directory);
}

// Timing bounds leave room for a loaded machine; the figures seen are printed.
constexpr int MOVE_TIME_MS = 500;
constexpr int MOVE_TIME_SLACK_MS = 300;
constexpr int PROMPT_MS = 250;   // "at once" on a loaded machine

struct TimedEngine {
    std::string directory;
    EngineProcess engine;
};

void start_timed_engine(TimedEngine *timed) {
    timed->directory = make_engine_directory(false, uci_engine_path());
    ASSERT_TRUE(uci_driver_start(&timed->engine, timed->directory, timed->directory + "/pelgrin-uci"));
}

TEST(UciTiming, MovetimeAnswersInTime) {
    TimedEngine timed;
    start_timed_engine(&timed);
    const char *positions[] = {"startpos", "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"};
    for (const char *position : positions) {
        UciSearch search = uci_driver_search(&timed.engine, position, "movetime " + std::to_string(MOVE_TIME_MS), REPLY_MS);
        ASSERT_TRUE(search.answered);
        printf("movetime %d answered after %lld ms\n", MOVE_TIME_MS, search.elapsed_ms);
        EXPECT_LE(search.elapsed_ms, MOVE_TIME_MS + MOVE_TIME_SLACK_MS);
        ASSERT_TRUE(uci_driver_set_board(position));
        EXPECT_TRUE(uci_driver_move_is_legal(search.best_move));
    }
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    remove_directory(timed.directory);
}

TEST(UciTiming, IsreadyAndStopDuringAnInfiniteSearch) {
    TimedEngine timed;
    start_timed_engine(&timed);
    engine_send(&timed.engine, "position startpos moves e2e4");
    engine_send(&timed.engine, "go infinite");
    engine_drain(&timed.engine, 300);   // thinking lines of the first iterations
    long long start = uci_driver_now_ms();
    engine_send(&timed.engine, "isready");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_wait_for(&timed.engine, "readyok", REPLY_MS, &lines));
    long long ready_ms = uci_driver_now_ms() - start;
    for (const std::string &line : lines) EXPECT_NE(line.compare(0, 9, "bestmove "), 0) << "the search ended by itself";
    start = uci_driver_now_ms();
    engine_send(&timed.engine, "stop");
    UciSearch search = uci_driver_wait_best_move(&timed.engine, start, REPLY_MS);
    ASSERT_TRUE(search.answered);
    printf("readyok after %lld ms, bestmove %lld ms after stop\n", ready_ms, search.elapsed_ms);
    EXPECT_LE(ready_ms, PROMPT_MS);
    EXPECT_LE(search.elapsed_ms, PROMPT_MS);
    ASSERT_TRUE(uci_driver_set_board("startpos moves e2e4"));
    EXPECT_TRUE(uci_driver_move_is_legal(search.best_move));
    EXPECT_TRUE(search.ponder.empty() || search.ponder.size() >= 4);
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    remove_directory(timed.directory);
}

// The end of input is a quit after the lines before it: a search with limits
// of its own runs to them, one without any is stopped.
TEST(UciTiming, EndOfInputLeavesALimitedSearchItsDepth) {
    std::string directory = make_engine_directory(false, uci_engine_path());
    struct Case {
        const char *go;
        const char *expected;   // a line the output must hold
    } cases[] = {{"go depth 7", "info depth 7 "}, {"go infinite", "bestmove "}, {"go", "bestmove "}};
    for (const Case &c : cases) {
        long long start = uci_driver_now_ms();
        EngineRun run = engine_run_script(std::string("position startpos moves e2e4\n") + c.go + "\n",
                                          directory + "/pelgrin-uci", directory, REPLY_MS);
        EXPECT_EQ(run.status, 0) << c.go;
        EXPECT_LE(uci_driver_now_ms() - start, REPLY_MS / 2) << c.go;
        bool found = false;
        for (const std::string &line : run.out) found = found || line.compare(0, strlen(c.expected), c.expected) == 0;
        EXPECT_TRUE(found) << c.go;
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back().compare(0, 9, "bestmove "), 0) << c.go;
    }
    remove_directory(directory);
}

TEST(UciTiming, QuitDuringASearchEndsTheProgram) {
    TimedEngine timed;
    start_timed_engine(&timed);
    engine_send(&timed.engine, "position startpos");
    engine_send(&timed.engine, "go infinite");
    engine_drain(&timed.engine, 300);
    long long start = uci_driver_now_ms();
    engine_send(&timed.engine, "quit");
    EXPECT_EQ(engine_wait_exit(&timed.engine, REPLY_MS), 0);
    long long quit_ms = uci_driver_now_ms() - start;
    printf("exit %lld ms after quit\n", quit_ms);
    EXPECT_LE(quit_ms, 2000);   // the learn file's save included
    remove_directory(timed.directory);
}

}  // namespace
